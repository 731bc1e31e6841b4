#pragma once
// Decoded media the kit hands out: an image buffer of BGRA pixels (rows of bytesPerRow bytes, top
// row first) and a sample buffer, one decoded frame with its presentation time and duration. Both
// are immutable once made and shared by reference.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/MediaKit/MediaKitTypes.h"

// Where a decoded picture's pixels come from when they are first asked for: the decoded picture
// itself, converted on demand into rows of four bytes per pixel.
class CVPictureSource
{
public:
    enum Layout
    {
        kBGRA,
        kRGBA,
    };
    virtual ~CVPictureSource() = default;
    // Writes the picture's rows, top row first, rowStride bytes apart (negative: each row above the
    // one before); false when it cannot be converted.
    virtual bool Convert(Layout layout, uint8_t* topRow, ptrdiff_t rowStride) const = 0;
    // Storage for the BGRA bytes of a picture of the size (the source may hand out reused storage).
    virtual std::vector<uint8_t> Storage(size_t size) const { return std::vector<uint8_t>(size, 0); }
};

class CVImageBuffer
{
public:
    CVImageBuffer(int32_t width, int32_t height, FourCharCode pixelFormat, int32_t bytesPerRow, std::vector<uint8_t> bytes);
    // A BGRA picture whose bytes are converted from the source the first time they are read:
    // a reader that takes the picture in another layout (convertToRGBA) never pays for them.
    CVImageBuffer(int32_t width, int32_t height, int32_t bytesPerRow, std::shared_ptr<const CVPictureSource> source);

    int32_t width() const { return m_Width; }
    int32_t height() const { return m_Height; }
    FourCharCode pixelFormatType() const { return m_PixelFormat; }
    int32_t bytesPerRow() const { return m_BytesPerRow; }
    const uint8_t* baseAddress() const { return Bytes().data(); }
    size_t dataSize() const { return Bytes().size(); }
    // The BGRA pixel at (x, y) as 0xAARRGGBB; 0 outside.
    uint32_t pixelARGB(int32_t x, int32_t y) const;
    // The picture as RGBA rows, top row first, rowStride bytes apart (negative: each row above the
    // one before), converted straight from the decoded picture; false for a buffer that holds only
    // its BGRA bytes, or when the conversion fails.
    bool convertToRGBA(uint8_t* topRow, ptrdiff_t rowStride) const;
    // The bytes, moved out (the buffer is empty after): its owner's release hands them on for reuse.
    std::vector<uint8_t> TakeBytes() { return std::move(m_Bytes); }

private:
    const std::vector<uint8_t>& Bytes() const;

    int32_t m_Width;
    int32_t m_Height;
    FourCharCode m_PixelFormat;
    int32_t m_BytesPerRow;
    std::shared_ptr<const CVPictureSource> m_Source;
    mutable std::once_flag m_Converted;
    mutable std::vector<uint8_t> m_Bytes;
};
using CVImageBufferRef = std::shared_ptr<const CVImageBuffer>;

class CMSampleBuffer
{
public:
    CMSampleBuffer(CMTime presentationTime, CMTime duration, CVImageBufferRef image)
        : m_PresentationTime(presentationTime), m_Duration(duration), m_Image(std::move(image))
    {
    }
    CMTime presentationTimeStamp() const { return m_PresentationTime; }
    CMTime duration() const { return m_Duration; }
    // Null for samples without a picture.
    const CVImageBufferRef& imageBuffer() const { return m_Image; }

private:
    CMTime m_PresentationTime;
    CMTime m_Duration;
    CVImageBufferRef m_Image;
};
using CMSampleBufferRef = std::shared_ptr<const CMSampleBuffer>;

inline CMTime CMSampleBufferGetPresentationTimeStamp(const CMSampleBufferRef& sample)
{
    return sample ? sample->presentationTimeStamp() : kCMTimeInvalid;
}
inline CVImageBufferRef CMSampleBufferGetImageBuffer(const CMSampleBufferRef& sample)
{
    return sample ? sample->imageBuffer() : nullptr;
}
