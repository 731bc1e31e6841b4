// Cube maps against a recording device: the creation checks, the upload of the six faces (crunched
// ones decoded through a stand-in decoder), the mip rebuild face by face and the source textures in
// the serialized form.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // One UploadTextureCube call with its arguments and a copy of its bytes. The copy matters
    // because a cube that is not readable drops its pixel block during the upload, so a kept
    // pointer would be stale by the time a test looks at it.
    struct RecordedCubeUpload
    {
        uint32_t texture;
        int dataSize, faceSize, width, graphicsFormat, mipCount;
        uint32_t flags;
        std::vector<uint8_t> bytes;
    };

    class CubeRecordingDevice : public TextureRecordingDevice
    {
    public:
        void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceSize, int width, int graphicsFormat, int mipCount,
                               uint32_t flags) override
        {
            // The byte list starts empty and stays so for a null pointer, so a test that checks
            // its size fails cleanly instead of reading through null.
            cubes.push_back({texture.id, dataSize, faceSize, width, graphicsFormat, mipCount, flags, {}});
            if (data != nullptr)
                cubes.back().bytes.assign(data, data + dataSize);
        }
        std::vector<RecordedCubeUpload> cubes;
    };

    // Every test runs against the one recording device of its fixture. The device, the caps and
    // the texture services are global state, so a test that changes one of them relies on SetUp
    // and TearDown to keep the next test unaffected.
    class CubemapTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetRealGfxDevice(&device);
            GetGraphicsCaps().maxTextureSize = 4096;
            GetGraphicsCaps().features.npotSupport = 2;
        }
        void TearDown() override
        {
            // The cubes go first, while the recording device is still installed, so that whatever
            // their destruction asks of the device reaches a live object.
            for (Cubemap* cube : cubes)
                DeleteEngineObject(cube);
            SetRealGfxDevice(nullptr);
            // The creation test lowers this cap to 0 and 1, and the crunch test installs its own
            // decoder; both are put back here.
            GetGraphicsCaps().features.npotSupport = 2;
            ResetTextureServices();
        }
        Cubemap* NewCube()
        {
            // The fixture owns the cube from this point and deletes it in TearDown, even when an
            // assertion ends the test early. The vector holds pointers, so a returned cube stays
            // valid when later calls make it grow.
            cubes.push_back(CreateObjectOfType<Cubemap>());
            cubes.back()->Reset();
            return cubes.back();
        }
        // A readable cube of size² RGBA32 texels whose face f has every byte of its top level f + 1.
        Cubemap* NewFilledCube(int size, bool mips)
        {
            Cubemap* cube = NewCube();
            // A count of -1 lets InitTexture choose: the full chain when the mipmap flag is set, 3
            // levels for a size of 4, and a single level without it.
            EXPECT_TRUE(cube->InitTexture(size, size, kTexFormatRGBA32, mips ? Texture2D::kMipmapMask : 0u, 1, -1));
            SharedTextureData* data = cube->GetImageData();
            // GetImageSize is the stride from one face to the next and includes the mips: 64 + 16
            // + 4 = 84 bytes for size 4 with a chain. Only the top 64 bytes are filled here, so
            // the lower levels mean nothing until RebuildMipMap has run.
            for (int face = 0; face < 6; ++face)
                memset(data->GetData() + face * data->GetImageSize(), face + 1, size_t(size * size * 4));
            return cube;
        }

        CubeRecordingDevice device;
        std::vector<Cubemap*> cubes;
    };

    // The stand-in crunch decoder: six faces of 64 bytes, face f filled with 0xA0 + f.
    uint64_t s_DecrunchInputSize = 0;
    // The decoder is installed as a plain function pointer with no context argument, so what it
    // was given is passed to the test through these globals.
    int32_t s_DecrunchInputFormat = 0;
    // The output block is allocated here and not freed here: it passes to the caller through
    // outData. The sizes suit only the 4 x 4 cube of the crunch test, since they do not depend on
    // the input.
    bool CubemapTestDecrunch(int32_t format, const uint8_t*, uint64_t size, int32_t* outFormat, uint8_t** outData, uint64_t* outSize)
    {
        s_DecrunchInputFormat = format;
        s_DecrunchInputSize = size;
        *outFormat = 12;
        *outSize = 6 * 64;
        *outData = static_cast<uint8_t*>(VELTO_MALLOC(kMemTempAlloc, 6 * 64));
        for (int face = 0; face < 6; ++face)
            memset(*outData + face * 64, 0xA0 + face, 64);
        return true;
    }
    // Leaves the three outputs untouched, so after a false the caller has no block to read or
    // free.
    bool CubemapTestDecrunchFails(int32_t, const uint8_t*, uint64_t, int32_t*, uint8_t**, uint64_t*) { return false; }

    // A stored cube with only its name and its source textures: every other field keeps its value.
    struct StoredCubemapSources
    {
        core::string name = "stored cube";
        std::vector<PPtr<Texture2D>> sources;
        // The stored root carries the same type name as a real cube, although the struct is not
        // one.
        static const char* GetTypeString() { return "Cubemap"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The names have to match those the cube itself transfers, since the type tree
            // generated from this struct is what the read is guided by.
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(sources, "m_SourceTextures");
            transfer.Align();
        }
    };
}

TEST_F(CubemapTest, CreationNeedsSquareFacesAndTheDevicesNonPowerOfTwoSupport)
{
    struct Case
    {
        int width, height, npotSupport, mipCount;
        const char* error;  // null: created
    };
    // 48 is not a power of two: support 0 refuses even one level, 1 accepts one level but not a
    // chain, and 2 accepts the chain of 2. 64 x 64 passes with no support at all and has 7 levels,
    // from 64 down to 1. The 64 x 32 case runs with full support, so only its shape can refuse it.
    const Case cases[] = {
        {64, 32, 2, 1, "Cubemap faces must be square"},
        {48, 48, 1, 1, nullptr},
        {48, 48, 1, -1, nullptr},  // the automatic count is not a chain for this check
        {48, 48, 1, 2, "NPOT Cubemaps are not supported"},
        {48, 48, 0, 1, "NPOT Cubemaps are not supported"},
        {48, 48, 2, 2, nullptr},
        {64, 64, 0, 7, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " support " << c.npotSupport << " mips " << c.mipCount);
        // Set before InitTexture, which is where the support is checked; the value SetUp chose
        // would hide the refusals.
        GetGraphicsCaps().features.npotSupport = c.npotSupport;
        Cubemap* cube = NewCube();
        GfxLogCapture log;
        // The mipmap flag goes along only with a count above 1, so the -1 case asks for an
        // automatic count without a chain and ends with one level.
        const bool created = cube->InitTexture(c.width, c.height, kTexFormatRGBA32, c.mipCount > 1 ? Texture2D::kMipmapMask : 0u, 1, c.mipCount);
        EXPECT_EQ(c.error == nullptr, created);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << log.Text();
            // A refused creation must not leave a pixel block behind, and the checks below would
            // have nothing to look at.
            EXPECT_EQ(nullptr, cube->GetImageData());
            continue;
        }
        // Six images whatever the count asked, one level unless a chain was asked.
        ASSERT_NE(nullptr, cube->GetImageData());
        EXPECT_EQ(6, cube->GetImageData()->GetImageCount());
        EXPECT_EQ(c.mipCount > 1 ? c.mipCount : 1, cube->CountMipmaps());
        EXPECT_EQ(4, cube->GetDimension());
        EXPECT_EQ(6, cube->GetSliceCount());
    }
}

TEST_F(CubemapTest, UploadSendsTheSixFacesClampedOnEveryAxisAndKeepsPixelsOnlyWhenReadable)
{
    for (bool readable : {true, false})
    {
        SCOPED_TRACE(readable ? "readable" : "not readable");
        // Both passes share the device, so the records of the first are dropped; otherwise
        // cubes[0] would still be the readable cube's upload.
        device.cubes.clear();
        device.samplers.clear();
        Cubemap* cube = NewFilledCube(4, false);
        // Has to come before the upload, which decides by this flag whether the pixels are kept.
        cube->SetIsReadable(readable);
        GLTextureSettings& settings = cube->GetSettingsForWrite();
        // None of the three starting values is 1, so a 1 found on an axis afterwards was put there
        // by the upload.
        settings.m_WrapU = 0;
        settings.m_WrapV = 2;
        settings.m_WrapW = 3;
        cube->UploadTexture();

        ASSERT_EQ(1u, device.cubes.size());
        const RecordedCubeUpload& upload = device.cubes[0];
        EXPECT_EQ(cube->GetTextureID().id, upload.texture);
        // 4 x 4 texels of 4 bytes make 64 bytes a face, and the six faces travel as one block of
        // 384.
        EXPECT_EQ(6 * 64, upload.dataSize);
        EXPECT_EQ(64, upload.faceSize);
        EXPECT_EQ(4, upload.width);
        EXPECT_EQ(1, upload.mipCount);
        EXPECT_EQ(1u, upload.flags);
        ASSERT_EQ(size_t(6 * 64), upload.bytes.size());
        // Looks at the last byte of each face: face 5 ends at 5 * 64 + 63 = 383 and holds 6. A
        // wrong stride or order of faces would show another value.
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(face + 1, upload.bytes[size_t(face * 64 + 63)]) << face;

        EXPECT_TRUE(cube->IsUploaded());
        // The clamp is written back into the cube's own settings, not just into the sampler
        // parameters checked below.
        EXPECT_EQ(1, cube->GetSettings().m_WrapU);
        EXPECT_EQ(1, cube->GetSettings().m_WrapV);
        EXPECT_EQ(1, cube->GetSettings().m_WrapW);
        ASSERT_FALSE(device.samplers.empty());
        const GfxTextureSamplingParams& params = device.samplers.back().params;
        EXPECT_EQ(1, params.wrapU);
        EXPECT_EQ(1, params.wrapV);
        EXPECT_EQ(1, params.wrapW);
        EXPECT_EQ(readable, cube->GetImageData() != nullptr);
    }
}

TEST_F(CubemapTest, ACubeWithoutSixFacesOfPixelsLogsAndUploadsNothing)
{
    Cubemap* cube = NewFilledCube(4, false);
    cube->SetIsReadable(false);
    // The first upload of a cube that is not readable uses up its pixels, which is how the test
    // gets a cube without faces.
    cube->UploadTexture();
    ASSERT_EQ(nullptr, cube->GetImageData());
    // Forgets that first, valid upload, so the empty list at the end speaks for the second call
    // alone.
    device.cubes.clear();
    GfxLogCapture log;
    cube->UploadTexture();
    EXPECT_TRUE(log.Contains("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6")) << log.Text();
    EXPECT_TRUE(device.cubes.empty());
}

TEST_F(CubemapTest, CrunchedFacesGoUpDecodedAndAFailedDecodeLeavesTheCubeNotUploaded)
{
    for (bool decodes : {true, false})
    {
        SCOPED_TRACE(decodes ? "decodes" : "decode fails");
        device.cubes.clear();
        // Works on a copy of the current services and replaces one entry, so the others stay as
        // they were installed.
        TextureServices services = GetTextureServices();
        services.decrunch = decodes ? &CubemapTestDecrunch : &CubemapTestDecrunchFails;
        InstallTextureServices(services);
        // A cube whose block holds a crunched blob of 40 bytes (format 29) as its image.
        Cubemap* cube = NewFilledCube(4, false);
        cube->SetIsReadable(false);
        // This upload only serves to get rid of the RGBA32 pixels, so that the crunched block can
        // take their place.
        cube->UploadTexture();
        ASSERT_EQ(nullptr, cube->GetImageData());
        // The 40 bytes are the size of the whole blob although the block says six images: crunched
        // data has no fixed size per face.
        SharedTextureData* blob = NewSharedTextureData(kMemTexture, 4, 4, 29, 40, 6, 1, true, true);
        ASSERT_TRUE(cube->ShareImageData(blob));
        // Drops the creator's reference. The cube holds its own since ShareImageData, and the
        // upload below still reads the blob through it.
        blob->Release();
        // The earlier upload left the cube marked as uploaded. Without this step the failing pass
        // could not tell a stale mark from a new one.
        cube->DestroyDeviceTextures();
        ASSERT_FALSE(cube->IsUploaded());
        device.cubes.clear();

        GfxLogCapture log;
        cube->UploadTexture();
        if (!decodes)
        {
            EXPECT_TRUE(log.Contains("Decrunching failed.")) << log.Text();
            EXPECT_TRUE(device.cubes.empty());
            EXPECT_FALSE(cube->IsUploaded());
            continue;
        }
        EXPECT_EQ(29, s_DecrunchInputFormat);
        EXPECT_EQ(40u, s_DecrunchInputSize);  // the whole blob, not six of it
        ASSERT_EQ(1u, device.cubes.size());
        const RecordedCubeUpload& upload = device.cubes[0];
        EXPECT_EQ(4u, upload.flags);
        EXPECT_EQ(6 * 64, upload.dataSize);
        // The face size comes from the decoded data, 384 / 6 = 64, and not from the 40 bytes that
        // went in.
        EXPECT_EQ(64, upload.faceSize);
        // The device format stays the one chosen for the crunched format.
        EXPECT_EQ(int(GetGraphicsFormat(29, false)), upload.graphicsFormat);
        ASSERT_EQ(size_t(6 * 64), upload.bytes.size());
        // The first byte of face 5, at 320, is 0xA0 + 5.
        EXPECT_EQ(0xA5, upload.bytes[5 * 64]);
        EXPECT_TRUE(cube->IsUploaded());
    }
}

TEST_F(CubemapTest, MipsRebuildFaceByFaceAndCompressedFormatsAreRefused)
{
    Cubemap* cube = NewFilledCube(4, true);
    ASSERT_EQ(3, cube->CountMipmaps());
    cube->RebuildMipMap();
    const SharedTextureData* data = cube->GetImageData();
    // Each face's 1 x 1 level is its own top level's value: no face reads another's.
    const uint64_t lastLevel = data->GetMipOffset(2);
    // A face filled with a single value averages to that same value at every level, so any texel
    // taken from a neighbouring face would change the result.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(face + 1, data->GetData()[face * data->GetImageSize() + lastLevel]) << face;

    Cubemap* dxt5 = NewCube();
    ASSERT_TRUE(dxt5->InitTexture(8, 8, 12, Texture2D::kMipmapMask, 1, -1));
    GfxLogCapture log;
    dxt5->RebuildMipMap();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed textures is not supported")) << log.Text();
}

TEST_F(CubemapTest, SourceTexturesAreSixNullsWrittenAfterTheTextureAndReadAtTheStoredCount)
{
    Cubemap* cube = NewFilledCube(1, false);
    ASSERT_EQ(6u, cube->GetSourceTextures().size());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, 0);
        // Written and read back with the same flags, 0, because the plain stream carries no
        // description of its layout.
        cube->TransferStreamedWrite(transfer);
    }
    // The list closes the stream: its count, then six null pointers of 12 bytes.
    ASSERT_GT(bytes.size(), size_t(4 + 6 * 12));
    // 4 + 72 = 76 bytes from the end; the assertion above keeps this pointer inside the buffer.
    const uint8_t* tail = bytes.data() + bytes.size() - (4 + 6 * 12);
    int32_t count = 0;
    memcpy(&count, tail, 4);
    EXPECT_EQ(6, count);
    EXPECT_EQ(std::vector<uint8_t>(6 * 12, 0), std::vector<uint8_t>(tail + 4, tail + 4 + 6 * 12));

    Cubemap* copy = NewCube();
    {
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer transfer(reader, 0);
        copy->TransferStreamedRead(transfer);
    }
    EXPECT_EQ(6u, copy->GetSourceTextures().size());
    ASSERT_NE(nullptr, copy->GetImageData());
    EXPECT_EQ(6, copy->GetImageData()->GetImageCount());

    TypeTree tree;
    GenerateTypeTree(*cube, tree, 0);
    const TypeTreeIterator list = tree.Root().FindChild("m_SourceTextures");
    ASSERT_FALSE(list.IsNull());
    EXPECT_STREQ("vector", list.Type());
    EXPECT_TRUE(list.Next().IsNull());  // the last field
    const TypeTreeIterator array = list.FindChild("Array");
    ASSERT_FALSE(array.IsNull());
    EXPECT_NE(0u, array.GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    const TypeTreeIterator element = array.FindChild("data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("PPtr<Texture2D>", element.Type());

    // One count below six and one above: the read must neither fill the list up to six nor cut it
    // down.
    for (size_t stored : {size_t(3), size_t(8)})
    {
        SCOPED_TRACE(stored);
        StoredCubemapSources file;
        file.sources.resize(stored);
        TypeTree storedTree;
        // The tree describes exactly the bytes written below, because both come from the same
        // Transfer method.
        GenerateTypeTreeOf(file, storedTree);
        dynamic_array<uint8_t> storedBytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(storedBytes);
            StreamWriteTransfer transfer(writer, 0);
            TransferRoot(transfer, file);
        }
        Cubemap* read = NewCube();
        MemoryStreamReader reader(storedBytes.data(), storedBytes.size());
        TypeTreeReadTransfer transfer(reader);
        transfer.Setup(storedTree.Root(), 0, int64_t(storedBytes.size()), 0);
        // This read follows the stored tree, so the fields that the short file lacks are no
        // obstacle; a plain streamed read would take the bytes for other fields.
        read->TransferSafeRead(transfer);
        EXPECT_EQ(stored, read->GetSourceTextures().size());
    }
}

TEST_F(CubemapTest, StreamedFacesFillTheUploadCommandClampedWithTheirStoredSizes)
{
    Cubemap* cube = NewFilledCube(16, true);
    cube->GetSettingsForWrite().m_WrapU = 0;
    cube->GetStreamData().path = "archive:/res";
    cube->GetStreamData().offset = 4096;
    AsyncUploadCommand command;
    // The wrap modes take two bits each, U from bit 25, V from 27 and W from 29. U starts at 2, so
    // the fill has to replace the old bits; merely setting the clamp bit would leave 3.
    command.packed = 5 | (2u << 25);  // the common part: 5 mips, repeat on U
    cube->FillAsyncUploadCommand(command, 0);
    EXPECT_EQ(kTexFormatRGBA32, command.format);
    EXPECT_EQ("archive:/res", command.path);
    EXPECT_EQ(4096u, command.fileOffset);
    // The chain 16, 8, 4, 2, 1 has 341 texels, so a face is 1364 bytes and the six are 8184.
    const uint64_t face = uint64_t(4) * (256 + 64 + 16 + 4 + 1);
    EXPECT_EQ(face, command.faceSize);
    EXPECT_EQ(6 * face, command.dataSize);
    // The command counts one image; the six faces show only in dataSize being six times faceSize.
    EXPECT_EQ(1, command.imageCount);
    EXPECT_EQ(16, command.width);
    EXPECT_EQ(16, command.height);
    // The mip count shares the packed word with the wrap bits and must survive their change.
    EXPECT_EQ(5, command.MipCount());
    EXPECT_EQ((1u << 25) | (1u << 27) | (1u << 29), command.packed & (0x3Fu << 25));
    EXPECT_NE(0, command.flags & kAsyncUploadHasMips);
    EXPECT_EQ(1, cube->GetSettings().m_WrapU);
    // The cube counts as uploaded as soon as the command is filled, although no cube upload has
    // reached the device here.
    EXPECT_TRUE(cube->IsUploaded());
}
