/*
 * Keeps the faces of several cubes in one buffer and moves them between stored objects, memory and
 * the device. Create or a reading Transfer fills the buffer, and UploadTexture sends it as one
 * cube-array texture, then frees the bytes if the texture is not readable. AwakeAfterLoad uploads
 * loaded objects, from stream data where that works and otherwise from the buffer. m_Data,
 * m_DataSize and m_FaceSize describe the pixels, while m_Uploaded tells whether there is a device
 * texture to delete. A texture made by code goes through Produce, Create, pixel writes and Apply,
 * in that order.
 */
#include "Runtime/Graphics/Texture/CubemapArray.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
    // The class keeps a record of its own: it is not entered in the registry, so its name stays the
    // placeholder's, but objects made from it still answer their own type.
    Object* ProduceCubemapArrayObject(MemLabelId label, ObjectCreationMode mode) { return ProduceEngineObject<CubemapArray>(label, mode); }
    TypeRecord MakeCubemapArrayTypeRecord()
    {
        TypeRecord record = VELTO_PLACEHOLDER_TYPE_RECORD;
        record.base = TYPEOF(Texture);
        record.factory = &ProduceCubemapArrayObject;
        record.size = int32_t(sizeof(CubemapArray));
        return record;
    }
    // The single record of the class: Produce makes objects from it and both type queries answer
    // its address, so comparisons by address agree.
    TypeRecord s_CubemapArrayType = MakeCubemapArrayTypeRecord();

    constexpr uint32_t kCubeArrayAlignment = 32;
    constexpr uint32_t kCubeArrayNotEditable = 0x10;
    // A read with this option keeps the pixel bytes of objects that are not readable.
    constexpr uint32_t kCubeArrayKeepNonReadableData = 1u << 24;
    // Bounds what a file may claim as width. It is fixed and separate from the device limit that
    // Create checks.
    constexpr int32_t kCubeArrayMaxStoredWidth = 16384;

    bool CubeArraysSupported() { return (GetGraphicsCaps().shaderCaps & kShaderCapsCubeArray) != 0; }

    // Lists the same numbers as CubemapIsCompressedFormat in Cubemap.cpp. A format added to one
    // list belongs in the other too, or the two classes would differ on which mips they rebuild.
    bool IsCubeArrayCompressedFormat(int32_t f)
    {
        return f == 10 || f == 11 || f == 12 || (f >= 24 && f <= 34) || (f >= 41 && f <= 59) || f == 64 || f == 65;
    }

    // The gap from 35 to 40 and everything outside 1 to 65 is refused by Create.
    bool IsCubeArrayValidFormat(int32_t f) { return (f >= 1 && f <= 34) || (f >= 41 && f <= 65); }

    // Names the file an object came from, for the damage reports. An object the persistent manager
    // does not know gets a fixed text, so callers need no check of their own.
    core::string CubeArrayFileNameOf(const Object& object)
    {
        PersistentManager* persistent = GetPersistentManager();
        SerializedObjectIdentifier identifier;
        if (persistent != nullptr && persistent->InstanceIDToFileAndPathID(object.GetInstanceID(), identifier))
            return persistent->PathIndexToPathName(identifier.serializedFileIndex);
        return core::string("<no file>");
    }
}

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

CubemapArray::~CubemapArray()
{
    // Both calls may follow an earlier release: the null pointer and the cleared m_Uploaded make a
    // second call do nothing.
    FreePixelData();
    ReleaseDeviceTexture();
}

CubemapArray* CubemapArray::Produce(MemLabelId label, AwakeFromLoadMode mode)
{
    CubemapArray* texture = static_cast<CubemapArray*>(ProduceObjectFromType(nullptr, &s_CubemapArrayType, 0, label, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    // An object fresh from the factory still needs its default settings and its awake step. No
    // pixels exist yet, so with modes 0 and 4 nothing is uploaded here.
    texture->Reset();
    texture->AwakeAfterLoad(mode);
    return texture;
}

const TypeRecord* CubemapArray::GetType() const { return &s_CubemapArrayType; }
const TypeRecord* CubemapArray::GetClassTypeRecord() { return &s_CubemapArrayType; }

void CubemapArray::FreePixelData()
{
    if (m_Data != nullptr)
        VELTO_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
    m_FaceSize = 0;
}

void CubemapArray::CleanupBeforeDelete()
{
    ReleaseDeviceTexture();
    Texture::CleanupBeforeDelete();
}

void CubemapArray::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

void CubemapArray::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    // A texture made by code (modes 0 and 4) has nothing to upload until it is given pixels.
    if ((int(mode) != 0 && int(mode) != 4) || m_Data != nullptr)
    {
        // The buffer is uploaded only when streaming does not take over.
        if (!UploadFromStreamData())
            UploadTexture();
    }
}

bool CubemapArray::CanReloadData() const
{
    return m_Data != nullptr || IsPersistentAndAvailable();
}

void CubemapArray::UploadToDevice()
{
    // A texture that is not readable gave up its bytes at its last upload, so they are read from
    // disk again. A readable one without bytes goes on to UploadTexture, which returns at once.
    if (m_Data == nullptr && !m_IsReadable)
    {
        (void)ReloadFromDiskKeepingSettings(nullptr, false);
        return;
    }
    UploadTexture();
}

bool CubemapArray::Create(int width, int height, int cubemapCount, int format, bool mipmaps)
{
    // The checks and the allocation all come before the first member changes, which is what leaves
    // the old pixels and device texture in place on failure.
    const int id = GetInstanceID();
    if (!CubeArraysSupported())
    {
        ErrorStringObject("TextureCubeArray is not supported on this platform/GPU", id);
        return false;
    }
    if (!IsCubeArrayValidFormat(format))
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "Invalid texture format (%i) for TextureCubeArray", format);
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int maxSize = caps.maxTextureSize;
    if (width < 1 || width > maxSize)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "TextureCubeArray has out of range width (got %i max supported %i)", width, maxSize);
        return false;
    }
    if (height < 1 || height > maxSize)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "TextureCubeArray has out of range height (got %i max supported %i)", height, maxSize);
        return false;
    }
    const int maxSlices = caps.maxTextureArraySlices;
    // A cube takes six slices, and the product is formed in 64 bits so that a huge count cannot
    // wrap past the check. With 2048 slices, 341 cubes (2046) pass and 342 (2052) do not.
    if (cubemapCount < 1 || int64_t(cubemapCount) * 6 > maxSlices)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "TextureCubeArray has out of range cubemap count (got %i max supported %i)",
                             cubemapCount, maxSlices / 6);
        return false;
    }
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, width, 1) : 1;
    // A face here means one side with its whole mip chain. Two cubes of 4 x 4 RGBA32 without mips
    // have faces of 64 bytes and a total of 768. The limit below also lets the total fit
    // m_DataSize.
    const uint64_t faceSize = CalculateMipChainSize(width, width, format, mipCount);
    const uint64_t total = uint64_t(cubemapCount) * 6 * faceSize;
    if (total >= (uint64_t(1) << 31))
    {
        ErrorStringObject("TextureCubeArray is too large; only support up to 2GB sizes", id);
        return false;
    }
    uint8_t* data = static_cast<uint8_t*>(AllocateWithLabel(size_t(total), kCubeArrayAlignment, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    memset(data, 0xFF, size_t(total));

    // The old buffer goes only now that the new one exists. Afterwards the texture counts as not
    // uploaded until Apply or UploadTexture runs.
    FreePixelData();
    ReleaseDeviceTexture();
    m_Width = width;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    m_MipCount = mipCount;
    m_Data = data;
    m_DataSize = uint32_t(total);
    m_FaceSize = uint32_t(faceSize);
    m_TexelSizeX = m_TexelSizeY = 1.0f / float(width);
    return true;
}

void CubemapArray::Apply(bool rebuildMipmaps)
{
    // The mips have to be computed before the upload, which may free the bytes they are made from.
    if (rebuildMipmaps)
        RebuildMipmaps();
    UploadTexture();
}

void CubemapArray::RebuildMipmaps()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsCubeArrayCompressedFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
        return;
    }
    const int faces = m_CubemapCount * 6;
    // Each face's chain is rebuilt alone, so no level mixes texels of two faces. Face i starts at
    // i * m_FaceSize; the second cube begins with face 6.
    for (int i = 0; i < faces; ++i)
        CreateMipMap(m_Data + uint64_t(i) * m_FaceSize, m_Width, m_Width, 1, m_Format);
}

void CubemapArray::ReleaseDeviceTexture()
{
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = GetFrontGfxDevicePointer())
        device->DeleteTexture(m_TexID);
    // Cleared even when there is no device, so that a repeated call ends at the first test.
    m_Uploaded = false;
}

void CubemapArray::UploadTexture()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    // With nothing to send, or nowhere to send it, the call ends without an error.
    if (device == nullptr || !CubeArraysSupported() || m_Data == nullptr || m_FaceSize == 0)
        return;
    // The bytes must hold every face the upload reads (a damaged read leaves fewer).
    if (uint64_t(m_FaceSize) * 6 * uint64_t(m_CubemapCount) > m_DataSize)
    {
        ErrorStringObject("TextureCubeArray has fewer pixel bytes than its faces need: nothing uploaded", GetInstanceID());
        return;
    }
    uint32_t graphicsFormat = GetGraphicsFormat(m_Format, GetActiveTextureColorSpace() != 0);
    // Zero means that the lookup gave no device format for the active colour space; it is then
    // repeated without it.
    if (graphicsFormat == 0)
        graphicsFormat = GetGraphicsFormat(m_Format, false);
    device->UploadTextureCubeArray(m_TexID, m_Data, m_FaceSize, m_Width, m_CubemapCount, int(graphicsFormat), m_MipCount, 0);
    RegisterTextureID(m_TexID);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
    {
        // Only the bytes and their count go. The width, cube count and face size stay, as they
        // still describe the texture on the device.
        VELTO_FREE(kMemTexture, m_Data);
        m_Data = nullptr;
        m_DataSize = 0;
    }
}

void CubemapArray::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    const int mipCount = command.MipCount();
    command.format = m_Format;
    command.path = GetFileSystem() != nullptr ? GetFileSystem()->ToAbsolute(m_StreamData.path.c_str()) : m_StreamData.path;
    command.fileOffset = m_StreamData.offset;
    command.elementSize = m_FaceSize;
    command.cubeCount = m_CubemapCount;
    command.width = command.height = m_Width;
    command.depth = m_CubemapCount * 6;
    // The size of crunched data does not follow from its dimensions, so the stored stream size is
    // used. For other formats, two cubes of 4 x 4 RGBA32 without mips have a depth of 12 and 12 *
    // 64 = 768 bytes.
    if (IsCrunchedTextureFormat(m_Format))
        command.dataSize = m_StreamData.size;
    else
        command.dataSize = CalculateMipChainSize(command.width, command.height, m_Format, mipCount) * uint64_t(command.depth);
    command.SetHasMips(HasMipMap());
    // Set while the command is being filled, so that ReleaseDeviceTexture will delete the texture
    // made from it.
    m_Uploaded = true;
}

bool CubemapArray::ExtractImage(ImageReference& destination, int blitMode, bool, int) const
{
    if (m_Data == nullptr)
        return false;
    // The buffer begins with the largest level of the first cube's first face, and that is the
    // image copied; the last two arguments play no part.
    ImageReference source(m_Width, m_Width, m_Width * GetBytesPerPixel(m_Format), m_Format, m_Data);
    BlitImage(destination, source, ImageBlitMode(blitMode));
    return true;
}

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kCubeArrayNotEditable);
    transfer.Transfer(m_CubemapCount, "m_CubemapCount", kCubeArrayNotEditable);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kCubeArrayNotEditable);
    // A copy is transferred so that a stored size does not reach m_DataSize before it has been
    // checked against the other fields.
    uint32_t storedDataSize = m_DataSize;
    transfer.Transfer(storedDataSize, "m_DataSize", kCubeArrayNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();

    // Zero when the pixels are not in memory. On reading, the header call replaces it with the
    // stored count.
    uint32_t byteCount = m_Data != nullptr ? m_DataSize : 0;
    transfer.TransferTypelessDataHeader("image data", byteCount, kMetaFlagHidden);
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        const bool keep = IsReadable() || (transfer.GetFlags() & kCubeArrayKeepNonReadableData) != 0;
        // The old bytes and device texture go before the new values are judged, so a damaged read
        // leaves no old pixels under new sizes.
        FreePixelData();
        UnloadFromDevice(false);
        // Every size comes from the file: they must describe one another before the bytes are
        // sized from them, or the upload would read past the buffer.
        const char* problem = nullptr;
        // Stays 0 without a size or a positive count, which also keeps the division from a zero
        // divisor. 768 stored bytes for two cubes give 768 / 12 = 64.
        uint64_t faceSize = 0;
        if (storedDataSize != 0 && m_CubemapCount > 0)
            faceSize = uint64_t(storedDataSize) / (6 * uint64_t(m_CubemapCount));
        // The first mismatch is the one reported. The last test finds a remainder: 770 bytes for
        // two cubes give faces of 64, and 64 * 12 is 768. A byte count of 0 skips the last two
        // tests, since the pixels may lie in a stream.
        if (m_Width < 0 || m_Width > kCubeArrayMaxStoredWidth)
            problem = "m_Width out of range";
        else if (m_CubemapCount < 0)
            problem = "m_CubemapCount is negative";
        else if (m_MipCount < 1 || m_MipCount > 32)
            problem = "m_MipCount out of range";
        else if (byteCount != 0 && byteCount != storedDataSize)
            problem = "the stored byte count differs from m_DataSize";
        else if (byteCount != 0 && faceSize * 6 * uint64_t(m_CubemapCount) != byteCount)
            problem = "m_DataSize is not m_CubemapCount x 6 faces";
        if (problem != nullptr)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "TextureCubeArray '%s' in file '%s' has damaged data (%s): left without pixel data",
                                 GetName(), CubeArrayFileNameOf(*this).c_str(), problem);
            const std::string damage = std::string("TextureCubeArray '") + GetName() + "' has damaged data (" + problem + ")";
            NoteDamagedDataFile(PathToAbsolutePath(CubeArrayFileNameOf(*this)).c_str(), damage.c_str());
            // The bytes still have to be passed over, or the fields after them would be read from
            // the wrong place.
            transfer.TransferTypelessData(byteCount, nullptr);
        }
        else
        {
            m_DataSize = byteCount;
            // Comes from the stored size and not from the byte count, which is 0 for streamed
            // pixels; FillAsyncUploadCommand needs it then.
            m_FaceSize = uint32_t(faceSize);
            if (byteCount != 0 || keep)
                m_Data = byteCount != 0 ? static_cast<uint8_t*>(AllocateWithLabel(byteCount, kCubeArrayAlignment, kMemTexture, kAllocateOptionNone, __FILE__, __LINE__))
                                        : nullptr;
            // After a failed allocation the size must not claim bytes that are not there.
            if (byteCount != 0 && m_Data == nullptr)
                m_DataSize = 0;
            transfer.TransferTypelessData(byteCount, m_Data);
        }
        // A width of 0 would divide by zero, so the texel size falls back to 1.
        m_TexelSizeX = m_TexelSizeY = m_Width > 0 ? 1.0f / float(m_Width) : 1.0f;
    }
    else
        transfer.TransferTypelessData(byteCount, m_Data);
    transfer.Align();
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(CubemapArray)

CubemapArray* MakeBuiltinCubemapArray(const char* name, const uint8_t colour[4])
{
    if (!CubeArraysSupported())
        return nullptr;
    CubemapArray* texture = CubemapArray::Produce(kMemBaseObject, AwakeFromLoadMode(4));
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(61);
    if (!texture->Create(1, 1, 1, kTexFormatRGBA32, false))
    {
        DeleteEngineObject(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoDirtyNoApply(1);
    texture->SetName(name);
    uint8_t* data = texture->GetPixelData();
    // A 1 x 1 RGBA32 face is 4 bytes, so six copies fill exactly the 24 bytes that Create
    // allocated. The upload follows in Apply, with no mips to build.
    for (int face = 0; face < 6; ++face)
        memcpy(data + face * 4, colour, 4);
    texture->Apply(false);
    return texture;
}
