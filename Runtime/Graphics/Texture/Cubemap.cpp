/*
 * Gives a 2D texture the behaviour of a cube whose six square faces lie one after another in a
 * shared pixel block. InitTexture checks the sizes and lets Texture2D build the storage; once
 * pixels are in the block, UploadTexture sends them through UploadCubeFaces, which decodes
 * crunched data on the way. Streamed faces take another route: FillAsyncUploadCommand describes
 * where they lie in a file. RebuildMipMap changes only the block in memory, so its result reaches
 * the device with the next upload. The upload and the mip rebuild both refuse a block that does
 * not hold six images.
 */
#include "Runtime/Graphics/Texture/Cubemap.h"

#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    constexpr int kCubeFaceCount = 6;

    // A power of two has one bit set, so clearing the lowest bit leaves zero: 8 & 7 is 0, while 6
    // & 5 is 4. Zero and negative sizes answer false.
    bool CubemapIsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

    // The formats whose mips cannot be rebuilt from the top level: the block-compressed families.
    // Formats 60 to 63 are plain pixels.
    bool CubemapIsCompressedFormat(int format)
    {
        return format == 10 || format == 11 || format == 12 || (format >= 24 && format <= 34) || (format >= 41 && format <= 59) ||
               format == 64 || format == 65;
    }
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kCubeFaceCount) {}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int width, int height, int format, uint32_t flags, int, int mipCount, intptr_t nativeTexture, int nativeDimension)
{
    // This runs before the square check, so 64 x 32 passes here and is refused below, while 48 x
    // 48 passes only with enough device support.
    if (!CubemapIsPowerOfTwo(width) || !CubemapIsPowerOfTwo(height))
    {
        // A chain of mips needs full support; one level (or the automatic count) restricted support.
        const int support = GetGraphicsCaps().features.npotSupport;
        if (mipCount > 1 ? support < 2 : support < 1)
        {
            ErrorStringObject("NPOT Cubemaps are not supported", GetInstanceID());
            return false;
        }
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    if (!Texture2D::InitTexture(width, width, format, flags, kCubeFaceCount, mipCount, nativeTexture, nativeDimension))
        return false;
    // Set only once the base has accepted the texture; it is the value GetDimension answers.
    m_TextureDimension = 4;
    return true;
}

void Cubemap::UploadTexture(bool)
{
    const bool sixFaces = m_TexData != nullptr && m_TexData->GetImageCount() == kCubeFaceCount;
    if (GetDeviceWidth() != GetDeviceHeight() || !sixFaces)
        ErrorStringObject("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", GetInstanceID());
    // Without six faces of bytes the device would read past the block: nothing goes up.
    if (!sixFaces || !m_TexData->HasBytes())
        return;
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return;

    // Unsharing comes before the block, its format and its size are read, so that they describe
    // the block the texture holds from here on.
    UnshareImageData();
    const int format = GetEffectiveFormat();
    const bool crunched = IsCrunchedTextureFormat(format);
    SharedTextureData* data = m_TexData;
    const uint64_t faceSize = data->GetImageSize();
    // The device may read the bytes later on the render thread: it holds a reference of its own.
    data->AddRef();
    // Bit 2 (value 4) makes UploadCubeFaces decode first, so crunched data goes out with 5 and
    // plain data with 1.
    const uint32_t uploadFlags = crunched ? 5u : 1u;
    // Crunched data counts as one image, and its face size is worked out after the decode. Plain
    // faces of 1024 bytes give 6144.
    const uint64_t dataSize = crunched ? data->GetImageSize() : faceSize * kCubeFaceCount;
    const int colorSpace = GetActiveTextureColorSpace();
    uint32_t graphicsFormat = GetGraphicsFormat(format, colorSpace != 0);
    if (graphicsFormat == 0)
        graphicsFormat = GetGraphicsFormat(format, false);

    if (!UploadCubeFaces(m_TexID, format, data->GetData(), dataSize, faceSize, GetDeviceWidth(), GetDeviceHeight(), m_MipCount,
                         int(graphicsFormat), uploadFlags, *device))
    {
        // Gives back the reference taken above. The texture keeps its pixels, and m_Uploaded and
        // the wrap modes stay as they were.
        data->Release();
        ErrorStringObject("Decrunching failed.", GetInstanceID());
        return;
    }
    device->ReleaseSharedTextureData(data);
    data->Release();
    RegisterTextureID(m_TexID);
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    ApplySettings();
    m_Uploaded = true;
    device->SetTextureName(m_TexID, GetName());
    if (!m_IsReadable)
    {
        // The texture gives up only its own reference to the block. With the pointer null, a later
        // UploadTexture stops at the six-face check unless new pixels have been set.
        m_TexData->Release();
        m_TexData = nullptr;
    }
}

bool Cubemap::UploadCubeFaces(TextureID texture, int textureFormat, const uint8_t* data, uint64_t dataSize, uint64_t faceSize, int width, int,
                              int mipCount, int graphicsFormat, uint32_t uploadFlags, GfxDevice& device)
{
    // Stays null for plain data. Otherwise the decrunch service hands over a buffer that this
    // function owns and frees under kMemTempAlloc on every way out.
    uint8_t* decoded = nullptr;
    if ((uploadFlags & 4u) != 0)
    {
        // The decoded format is not used: the caller chose the device format for the crunched one.
        int32_t decodedFormat = 0;
        uint64_t decodedSize = 0;
        const TextureServices& services = GetTextureServices();
        if (data == nullptr || services.decrunch == nullptr ||
            !services.decrunch(textureFormat, data, dataSize, &decodedFormat, &decoded, &decodedSize) || decoded == nullptr)
        {
            VELTO_FREE(kMemTempAlloc, decoded);
            return false;
        }
        data = decoded;
        dataSize = decodedSize;
        // The caller's sizes described the crunched bytes and no longer apply: 6144 decoded bytes
        // make six faces of 1024.
        faceSize = decodedSize / kCubeFaceCount;
        // The decoded buffer is freed as soon as the device call returns, unlike the caller's
        // block, which a reference keeps alive; bit 0 is cleared for it.
        uploadFlags &= ~1u;
    }
    // The device takes both sizes as int, so larger ones are refused before the casts could turn
    // them into wrong numbers.
    if (dataSize > 0x7FFFFFFFull || faceSize > 0x7FFFFFFFull)
    {
        VELTO_FREE(kMemTempAlloc, decoded);
        return false;
    }
    device.UploadTextureCube(texture, data, int(dataSize), int(faceSize), width, graphicsFormat, mipCount, uploadFlags);
    VELTO_FREE(kMemTempAlloc, decoded);
    return true;
}

void Cubemap::RebuildMipMap()
{
    if (!HasMipMap())
        return;
    if (CubemapIsCompressedFormat(GetEffectiveFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_TexData == nullptr || m_TexData->GetImageCount() != kCubeFaceCount)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // The mips are written in place, so the block is unshared first, or other holders of it would
    // see the change.
    UnshareImageData();
    uint8_t* bytes = m_TexData->GetData();
    if (bytes == nullptr)
        return;
    // Each face is a separate mip chain. For 16 x 16 RGBA32 with all its mips an image is 1364
    // bytes, so face 2 starts at byte 2728.
    for (int face = 0; face < kCubeFaceCount; ++face)
        CreateMipMap(bytes + uint64_t(face) * m_TexData->GetImageSize(), m_TexData->GetWidth(), m_TexData->GetWidth(), 1, m_TexData->GetFormat());
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    // The base fields come first and the source list after them; reading and writing share this
    // order, so moving a line changes the stored form.
    Texture2D::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Cubemap)

void ProvideCubemapClassImplementation()
{
    EngineClassImplementation cubemap;
    cubemap.factory = &ProduceEngineObject<Cubemap>;
    cubemap.size = int32_t(sizeof(Cubemap));
    ProvideEngineClassImplementation(ClassID::Cubemap, cubemap);
}

Texture* MakeBuiltinCubemap(const char* name, const uint8_t colour[4], bool clamp)
{
    Cubemap* cube = CreateObjectOfType<Cubemap>();
    cube->Reset();
    cube->AwakeAfterLoad(AwakeFromLoadMode(4));
    cube->SetHideFlags(61);
    if (!cube->InitTexture(1, 1, kTexFormatRGBA32, 0, kCubeFaceCount, 1))
    {
        DeleteEngineObject(cube);
        return nullptr;
    }
    cube->SetStoredColorSpaceNoDirtyNoApply(1);
    cube->SetName(name);
    SharedTextureData* data = cube->GetImageData();
    // One RGBA32 texel is 4 bytes, so each copy fills a whole face and the loop writes 24 bytes in
    // all.
    for (int face = 0; face < kCubeFaceCount; ++face)
        memcpy(data->GetData() + uint64_t(face) * data->GetImageSize(), colour, 4);
    if (clamp)
    {
        GLTextureSettings& settings = cube->GetSettingsForWrite();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
    }
    cube->UploadTexture();
    return cube;
}

void Cubemap::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    command.format = m_TextureFormat;
    command.path = GetFileSystem() != nullptr ? GetFileSystem()->ToAbsolute(m_StreamData.path.c_str()) : m_StreamData.path;
    command.fileOffset = m_StreamData.offset;
    // Negative values are raised to zero before they become unsigned, where they would turn into
    // huge sizes. An image size of 1024 with six images gives 6144 bytes.
    command.faceSize = uint64_t(std::max(m_CompleteImageSize, 0));
    command.dataSize = uint64_t(std::max(m_ImageCount, 0)) * command.faceSize;
    command.imageCount = 1;
    command.width = m_Width;
    command.height = m_Height;
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    command.SetWrapModes(1, 1, 1);
    command.SetHasMips(HasMipMap());
    m_Uploaded = true;
}
