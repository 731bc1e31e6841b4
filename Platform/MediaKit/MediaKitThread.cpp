// The kit thread: one serial queue for key loading, observers, notifications and completions.
#include "Platform/MediaKit/MediaKit.h"

#include "Platform/MediaKit/CMSampleBuffer.h"

void MKWaitForKitThread() {}
void MKSetExtraTrustedCertificateFile(const std::string&) {}

CVImageBuffer::CVImageBuffer(int32_t width, int32_t height, FourCharCode pixelFormat, int32_t bytesPerRow, std::vector<uint8_t> bytes)
    : m_Width(width), m_Height(height), m_PixelFormat(pixelFormat), m_BytesPerRow(bytesPerRow), m_Bytes(std::move(bytes))
{
}
uint32_t CVImageBuffer::pixelARGB(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    const uint8_t* p = m_Bytes.data() + size_t(y) * size_t(m_BytesPerRow) + size_t(x) * 4;
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}
