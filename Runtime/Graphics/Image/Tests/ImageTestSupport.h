#pragma once
// Shared pieces of the image tests: a log capture and small pixel helpers.
#include <string>
#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"

// Collects the log entries posted while it lives.
class ImageLogCapture
{
public:
    ImageLogCapture()
    {
        InstallMiscLayer();  // the log hands its entries to the list
        GetGlobalCallbacks().onLogEntry.Register(&ImageLogCapture::OnLogEntry, this);
    }
    ~ImageLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&ImageLogCapture::OnLogEntry, this); }
    ImageLogCapture(const ImageLogCapture&) = delete;
    ImageLogCapture& operator=(const ImageLogCapture&) = delete;
    bool Contains(const std::string& text) const { return m_Text.find(text) != std::string::npos; }
    const std::string& Text() const { return m_Text; }

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
    {
        ImageLogCapture* capture = const_cast<ImageLogCapture*>(static_cast<const ImageLogCapture*>(self));
        capture->m_Text += entry.message;
        capture->m_Text += "\n";
    }
    std::string m_Text;
};

// Pixel bytes of a width x height image of the format, tightly packed, filled with one byte.
struct PixelBuffer
{
    PixelBuffer(int w, int h, int f, uint8_t fill = 0) : width(w), height(h), format(f), bytes((size_t)w * h * GetBytesPerPixel(f), fill) {}
    ImageReference View() { return ImageReference(width, height, width * GetBytesPerPixel(format), format, bytes.data()); }
    uint8_t* Pixel(int x, int y) { return bytes.data() + ((size_t)y * width + x) * GetBytesPerPixel(format); }
    int width, height, format;
    std::vector<uint8_t> bytes;
};
