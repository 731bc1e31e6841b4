/*
 * Gives the font tests a controlled surrounding: printed messages gather in one string, texture
 * uploads are replayed into byte mirrors, and system font lookups get fixed answers.
 * FontTest::SetUp puts the device and the lookup in place before a test makes objects, and
 * TearDown deletes those objects before it takes the device away. TexturePixel goes from a font to
 * its texture's id and reads the mirror kept under that id. The printed text and the query list
 * are static, so they outlast a test and are cleared by the next recorder or the next SetUp.
 */
#include "Modules/TextRendering/Tests/FontTestSupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Modules/TextRendering/FontEngine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // At file scope because the print hook is a plain function with no recorder to write to.
    // Recorders share it, so only one may live at a time: a second would clear the first one's
    // text and unhook it on destruction.
    std::string s_Printed;

    bool RecordPrint(int, const char* format, va_list args)
    {
        // A message longer than 4095 characters is cut here, so Count cannot find what lies beyond
        // that.
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Printed += buffer;
        return false;
    }
}

FontLogRecorder::FontLogRecorder()
{
    s_Printed.clear();
    SetLogPrintHook(&RecordPrint);
}

FontLogRecorder::~FontLogRecorder() { SetLogPrintHook(nullptr); }

size_t FontLogRecorder::Count(const std::string& text) const
{
    size_t count = 0;
    // Continues behind each match, so overlapping matches count once: "aa" occurs twice in "aaaa",
    // at 0 and 2. The text must not be empty, as its length is the step forward.
    for (size_t at = s_Printed.find(text); at != std::string::npos; at = s_Printed.find(text, at + text.size()))
        ++count;
    return count;
}

const std::string& FontLogRecorder::Text() const { return s_Printed; }

std::string DejaVuSansPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
std::string DejaVuSansBoldPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (file == nullptr)
        return bytes;
    uint8_t buffer[65536];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(file);
    return bytes;
}

FontTextureDevice::Mirror& FontTextureDevice::MirrorOf(uint32_t texture)
{
    for (auto& entry : mirrors)
        if (entry.first == texture)
            return entry.second;
    // The reference points into the vector, so it holds only until another texture's mirror is
    // added.
    mirrors.push_back({texture, Mirror()});
    return mirrors.back().second;
}

void FontTextureDevice::UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat,
                                        int, uint32_t, int)
{
    fullUploads.emplace_back(width, height);
    Mirror& mirror = MirrorOf(texture.id);
    mirror.width = width;
    mirror.height = height;
    // Every full upload starts from zeros, so old pixels never survive a resize or an upload
    // without usable data.
    mirror.pixels.assign(size_t(width) * size_t(height), 0);
    // 58 is the Alpha8 format, one byte a pixel: 256 x 256 needs 65536 bytes. Bytes beyond the
    // first level are not copied.
    if (data != nullptr && graphicsFormat == 58 && dataSize >= width * height)
        std::memcpy(mirror.pixels.data(), data, mirror.pixels.size());
}

void FontTextureDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int, int, int x, int y, int width, int height,
                                               int graphicsFormat)
{
    ++subUploads;
    // Only counted: the bytes are still replayed as one byte a pixel.
    if (graphicsFormat != 58)
        ++subUploadsWithOtherFormat;
    Mirror& mirror = MirrorOf(texture.id);
    // Clips pixel by pixel: 10 columns at x = 250 in a 256 wide mirror keep the first 6. A texture
    // without a full upload has a 0 x 0 mirror, which takes nothing.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (x + column >= 0 && x + column < mirror.width && y + row >= 0 && y + row < mirror.height)
                mirror.pixels[size_t(y + row) * size_t(mirror.width) + size_t(x + column)] = data[size_t(row) * size_t(width) + size_t(column)];
}

int FontTextureDevice::Pixel(uint32_t texture, int x, int y) const
{
    for (const auto& entry : mirrors)
        if (entry.first == texture)
        {
            const Mirror& mirror = entry.second;
            if (x < 0 || y < 0 || x >= mirror.width || y >= mirror.height)
                return -1;
            // A byte is 0 to 255, so -1 stays distinct from a clear pixel.
            return mirror.pixels[size_t(y) * size_t(mirror.width) + size_t(x)];
        }
    return -1;
}

std::vector<SystemFontDouble::Query>& SystemFontDouble::Queries()
{
    static std::vector<Query> queries;
    return queries;
}

TextRendering::SystemFontDescriptor SystemFontDouble::Find(const char* family, bool bold, bool italic)
{
    // Recorded before the name is looked at, so requests without an answer count too.
    Queries().push_back(Query{family, bold, italic});
    TextRendering::SystemFontDescriptor descriptor;
    const std::string name(family);
    if (name != "DejaVu Sans" && name != "DejaVu Alias" && name != "Ghost Alias")
        return descriptor;
    // Only "DejaVu Sans" has a bold file. A bold request for an alias gets the regular file, and
    // the descriptor's bold flag stays false to match.
    const std::string path = bold && name == "DejaVu Sans" ? DejaVuSansBoldPath() : DejaVuSansPath();
    std::snprintf(descriptor.path, sizeof(descriptor.path), "%s", path.c_str());
    std::snprintf(descriptor.familyName, sizeof(descriptor.familyName), "%s", name == "Ghost Alias" ? "Ghost Sans" : "DejaVu Sans");
    std::snprintf(descriptor.fontName, sizeof(descriptor.fontName), "%s", bold && name == "DejaVu Sans" ? "DejaVuSans-Bold" : "DejaVuSans");
    descriptor.bold = bold && name == "DejaVu Sans";
    return descriptor;
}

size_t SystemFontDouble::CountQueries(const std::string& family)
{
    size_t count = 0;
    for (const Query& query : Queries())
        if (query.family == family)
            ++count;
    return count;
}

void FontTest::SetUp()
{
    SetGfxDeviceForTests(&device);
    GetGraphicsCaps().maxTextureSize = 4096;
    GetGraphicsCaps().updatesTexturesThroughCPUImage = false;
    // Changes one entry in a copy of the current services, so the others stay as they were.
    TextRenderingServices services = GetTextRenderingServices();
    services.findSystemFont = &SystemFontDouble::Find;
    InstallTextRenderingServices(services);
    SystemFontDouble::Queries().clear();
}

void FontTest::TearDown()
{
    // Newest first: a font is made after its texture and so goes before it.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DeleteEngineObject(*it);
    m_Objects.clear();
    ResetTextRenderingServices();
    SetGfxDeviceForTests(nullptr);
    GetGraphicsCaps() = GraphicsCaps();
}

Texture2D* FontTest::NewTexture()
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    m_Objects.push_back(texture);
    return texture;
}

TextRendering::Font* FontTest::NewDynamicFont(const std::string& path, int fontSize, const std::vector<std::string>& names)
{
    Texture2D* texture = NewTexture();
    TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>();
    font->Reset();
    m_Objects.push_back(font);
    TextRendering::FontState& state = font->GetState();
    // -2 makes the font dynamic; NewStaticFont leaves the value that Reset gives.
    state.m_ConvertCase = -2;
    font->SetFontSize(fontSize);
    font->SetTexture(PPtr<Texture>(texture->GetInstanceID()));
    // A font made from a file names its family.
    const std::vector<std::string> families = names.empty() && !path.empty() ? std::vector<std::string>{"DejaVu Sans"} : names;
    for (const std::string& name : families)
        state.m_FontNames.push_back(core::string(name.c_str()));
    if (!path.empty())
    {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        state.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    }
    // Comes last, so that awakening finds the size, texture, names and file data already set.
    font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return font;
}

TextRendering::Font* FontTest::NewStaticFont(int fontSize)
{
    TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>();
    font->Reset();
    m_Objects.push_back(font);
    font->SetFontSize(fontSize);
    return font;
}

int FontTest::TexturePixel(TextRendering::Font& font, int x, int y) const
{
    Texture2D* texture = TextRendering::GetFontTexture2D(font.GetState());
    return texture != nullptr ? device.Pixel(texture->GetTextureID().id, x, y) : -1;
}
