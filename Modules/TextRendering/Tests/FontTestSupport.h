#pragma once
// The font tests' pieces: the DejaVu files, fonts made from them, a device that keeps what is
// uploaded into texture sub-rectangles (so tests can read a texture's pixels back), and a system
// font catalogue double that answers the DejaVu files and records what it was asked.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextRenderingServices.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

class Texture2D;

// Collects the text of every message printed while it lives.
class FontLogRecorder
{
public:
    FontLogRecorder();
    ~FontLogRecorder();
    FontLogRecorder(const FontLogRecorder&) = delete;
    FontLogRecorder& operator=(const FontLogRecorder&) = delete;

    // How often the text occurs in what was printed.
    size_t Count(const std::string& text) const;
    const std::string& Text() const;
};

std::string DejaVuSansPath();
std::string DejaVuSansBoldPath();
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// Keeps an Alpha8 mirror of every texture by replaying full uploads and sub-rectangle uploads.
class FontTextureDevice : public TestGfxDevice
{
public:
    FontTextureDevice() : TestGfxDevice(8) {}
    void UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat, int mipCount,
                         uint32_t flags, int) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height,
                                int graphicsFormat) override;

    struct Mirror
    {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> pixels;
    };
    std::vector<std::pair<uint32_t, Mirror>> mirrors;
    // Width and height of every full upload, in order.
    std::vector<std::pair<int, int>> fullUploads;
    int subUploads = 0;
    int subUploadsWithOtherFormat = 0;
    // The mirrored pixel, or -1 when the texture or the pixel is unknown.
    int Pixel(uint32_t texture, int x, int y) const;

private:
    Mirror& MirrorOf(uint32_t texture);
};

// Answers "DejaVu Sans" with the regular file, and bold requests with the bold file; "DejaVu Alias"
// with the regular file (family "DejaVu Sans"); "Ghost Alias" with the regular file under the family
// "Ghost Sans", which no file has; everything else with no file.
struct SystemFontDouble
{
    struct Query
    {
        std::string family;
        bool bold;
        bool italic;
    };
    static std::vector<Query>& Queries();
    static TextRendering::SystemFontDescriptor Find(const char* family, bool bold, bool italic);
    static size_t CountQueries(const std::string& family);
};

class FontTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A dynamic font carrying the file (empty path: no data) with its own 256 x 256 texture,
    // awakened as made by code.
    TextRendering::Font* NewDynamicFont(const std::string& path, int fontSize, const std::vector<std::string>& names = {});
    TextRendering::Font* NewStaticFont(int fontSize);
    Texture2D* NewTexture();
    int TexturePixel(TextRendering::Font& font, int x, int y) const;

    FontTextureDevice device;
    std::vector<Object*> m_Objects;
};
