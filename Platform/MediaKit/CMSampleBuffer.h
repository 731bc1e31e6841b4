#pragma once
// Decoded media the kit hands out: an image buffer of BGRA pixels (rows of bytesPerRow bytes, top
// row first) and a sample buffer, one decoded frame with its presentation time and duration. Both
// are immutable once made and shared by reference.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/MediaKit/MediaKitTypes.h"

class CVImageBuffer
{
public:
    CVImageBuffer(int32_t width, int32_t height, FourCharCode pixelFormat, int32_t bytesPerRow, std::vector<uint8_t> bytes);

    int32_t width() const { return m_Width; }
    int32_t height() const { return m_Height; }
    FourCharCode pixelFormatType() const { return m_PixelFormat; }
    int32_t bytesPerRow() const { return m_BytesPerRow; }
    const uint8_t* baseAddress() const { return m_Bytes.data(); }
    size_t dataSize() const { return m_Bytes.size(); }
    // The BGRA pixel at (x, y) as 0xAARRGGBB; 0 outside.
    uint32_t pixelARGB(int32_t x, int32_t y) const;
    // The bytes, moved out (the buffer is empty after): its owner's release hands them on for reuse.
    std::vector<uint8_t> TakeBytes() { return std::move(m_Bytes); }

private:
    int32_t m_Width;
    int32_t m_Height;
    FourCharCode m_PixelFormat;
    int32_t m_BytesPerRow;
    std::vector<uint8_t> m_Bytes;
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
