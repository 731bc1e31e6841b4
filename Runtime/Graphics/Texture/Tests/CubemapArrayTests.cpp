// Cube map arrays against a recording device: creation against the device's limits, mip rebuilds,
// uploads, and the stored form in every transfer kind.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Files/DataDamage.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // One captured upload call. The first face is held as a copy because a non-readable array
    // drops its own bytes after uploading, which would leave a kept pointer dangling.
    struct RecordedCubeArrayUpload
    {
        uint32_t texture;
        size_t faceSize;
        int size, cubes, graphicsFormat, mipCount;
        uint32_t flags;
        std::vector<uint8_t> firstFace;
    };

    class CubeArrayRecordingDevice : public TextureRecordingDevice
    {
    public:
        // Records the call and creates nothing. It reads faceSize bytes from data, so the caller
        // must pass at least one full face; later faces are not captured.
        void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubes, int format, int mipCount,
                                    uint32_t flags) override
        {
            cubeUploads.push_back({texture.id, faceSize, size, cubes, format, mipCount, flags, std::vector<uint8_t>(data, data + faceSize)});
        }
        std::vector<RecordedCubeArrayUpload> cubeUploads;
    };

    // A cube map array's stored fields laid out by hand, after the texture's own.
    struct StoredCubemapArray
    {
        core::string name = "stored";
        int32_t forcedFallbackFormat = 4;
        bool downscaleFallback = false;
        // Two cubes make twelve faces, so the default 6144 bytes come to 512 a face. That is half
        // of what a 16 x 16 face takes at four bytes a texel, which lets a test tell a face size
        // taken from the stored total from one worked out from width and format.
        int32_t width = 16, cubemapCount = 2, format = 4, mipCount = 1;
        // Kept apart from bytes.size() so that a test can make the two disagree. Change both
        // together when the data is meant to be accepted.
        uint32_t dataSize = 6144;
        GLTextureSettings settings;
        int32_t colorSpace = 1;
        bool isReadable = true;
        std::vector<uint8_t> bytes = std::vector<uint8_t>(6144, 0x5A);
        StreamingInfo streamData;

        static const char* GetTypeString() { return "CubemapArray"; }
        // The order of these calls is the stored layout. A streamed read finds fields by position
        // alone, so moving, adding or dropping a line shifts everything after it; a read through
        // the type tree also depends on the names.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(forcedFallbackFormat, "m_ForcedFallbackFormat");
            transfer.Transfer(downscaleFallback, "m_DownscaleFallback");
            // The bool before this takes a single byte, so padding is needed to bring the next int
            // back to an aligned offset. The same holds after m_IsReadable and after the image
            // bytes, whose length can be odd.
            transfer.Align();
            transfer.Transfer(width, "m_Width");
            transfer.Transfer(cubemapCount, "m_CubemapCount");
            transfer.Transfer(format, "m_Format");
            transfer.Transfer(mipCount, "m_MipCount");
            transfer.Transfer(dataSize, "m_DataSize");
            transfer.Transfer(settings, "m_TextureSettings");
            transfer.Transfer(colorSpace, "m_ColorSpace");
            transfer.Transfer(isReadable, "m_IsReadable");
            transfer.Align();
            // The length comes from the real byte count, not from dataSize, which is how a
            // mismatch between the two reaches the reader.
            uint32_t size = uint32_t(bytes.size());
            transfer.TransferTypelessDataHeader("image data", size);
            transfer.TransferTypelessData(size, bytes.data());
            transfer.Align();
            transfer.TransferStreamingInfo("m_StreamData", streamData);
        }
    };

    // Runs the struct's own Transfer through a write transfer and returns the flat bytes that both
    // read helpers work on. The parameter is not const because one Transfer function serves every
    // direction and hands out its members by reference.
    template<class T>
    dynamic_array<uint8_t> WriteCubeArrayStored(T& stored)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, 0);
        TransferRoot(transfer, stored);
        return bytes;
    }

    // Reads with no type tree, so the bytes must already be in the order that CubemapArray
    // transfers its fields.
    void StreamCubeArrayFrom(CubemapArray& texture, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer transfer(reader, flags);
        texture.TransferStreamedRead(transfer);
    }

    // Builds the type tree and the bytes from the same object, so the two describe each other, and
    // then reads through the tree instead of by position.
    void SafeReadCubeArrayFrom(CubemapArray& texture, StoredCubemapArray& stored, uint32_t flags = 0)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes = WriteCubeArrayStored(stored);
        MemoryStreamReader reader(bytes.data(), bytes.size());
        TypeTreeReadTransfer transfer(reader);
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), flags);
        texture.TransferSafeRead(transfer);
    }
}

// Puts a recording device in place of a real one and pins the global capabilities, so that the
// limits quoted in expected messages are fixed numbers on any machine.
class CubemapArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRealGfxDevice(&device);
        GraphicsCaps& caps = GetGraphicsCaps();
        // The capabilities are global and outlive the test, so the old values are saved before
        // anything is overwritten.
        savedShaderCaps = caps.shaderCaps;
        savedMaxSize = caps.maxTextureSize;
        savedSlices = caps.maxTextureArraySlices;
        caps.shaderCaps |= kShaderCapsCubeArray;
        caps.maxTextureSize = 4096;
        // Six layers go to a cube, so 2048 / 6 gives 341 whole cubes (2046 layers), the maximum
        // that the cubemap count messages quote.
        caps.maxTextureArraySlices = 2048;
    }
    void TearDown() override
    {
        // The arrays are deleted while the recording device is still installed, since releasing a
        // texture goes through the device.
        for (CubemapArray* texture : textures)
            DeleteEngineObject(texture);
        SetRealGfxDevice(nullptr);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = savedShaderCaps;
        caps.maxTextureSize = savedMaxSize;
        caps.maxTextureArraySlices = savedSlices;
    }
    // Every array made here is listed in textures and deleted by TearDown, so a test must not
    // delete it itself.
    CubemapArray* NewArray()
    {
        textures.push_back(CubemapArray::Produce(kMemBaseObject, AwakeFromLoadMode(4)));
        return textures.back();
    }

    // As a member it outlives TearDown, so the pointer given to SetRealGfxDevice stays valid until
    // it is reset there.
    CubeArrayRecordingDevice device;
    std::vector<CubemapArray*> textures;
    uint32_t savedShaderCaps = 0;
    int32_t savedMaxSize = 0, savedSlices = 0;
};

TEST_F(CubemapArrayTest, CreateMakesEveryFaceOfEveryCubeFilledWithFF)
{
    CubemapArray* texture = NewArray();
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("[UNREGISTERED]", texture->GetClassName());
    ASSERT_TRUE(texture->Create(256, 256, 3, kTexFormatRGBA32, false));
    // A face is 256 * 256 * 4 = 262,144 bytes, and 3 cubes have 18 faces, which gives 4,718,592.
    EXPECT_EQ(4718592u, texture->GetDataSize());
    EXPECT_EQ(262144u, texture->GetFaceSize());
    EXPECT_EQ(1, texture->CountMipmaps());
    EXPECT_EQ(18, texture->GetDataDepth());
    EXPECT_EQ(6, texture->GetDimension());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(texture->GetPixelData()) % 32);
    const uint8_t* data = texture->GetPixelData();
    // Mismatches are counted and checked once, so a bad fill gives one failure instead of
    // millions.
    size_t notFF = 0;
    for (uint32_t i = 0; i < texture->GetDataSize(); ++i)
        notFF += data[i] != 0xFF;
    EXPECT_EQ(0u, notFF);
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(1.0f / 256.0f, x);
    EXPECT_FLOAT_EQ(1.0f / 256.0f, y);
    // With mips every face holds its full chain.
    ASSERT_TRUE(texture->Create(8, 8, 1, kTexFormatRGBA32, true));
    // This Create replaces the contents of the first. Levels of 8, 4, 2 and 1 texels a side hold
    // 85 texels, so a face takes 340 bytes and the six faces 2040.
    EXPECT_EQ(4, texture->CountMipmaps());
    EXPECT_EQ(uint32_t(4 * (64 + 16 + 4 + 1)), texture->GetFaceSize());
    EXPECT_EQ(6 * texture->GetFaceSize(), texture->GetDataSize());
}

// Every row runs against an array that already holds valid contents, so a refusal has to come
// before the old bytes or sizes are touched.
TEST_F(CubemapArrayTest, CreateRefusesWhatTheDeviceOrArgumentsDoNotAllowAndKeepsTheOldContents)
{
    struct Case
    {
        bool supported;
        int width, height, count, format;
        const char* message;
    };
    // Where a row has several bad values, the message shows which check comes first: format 36 is
    // reported although all three sizes are 0. The total in the last row still fits an unsigned
    // 32-bit number, so it is the 2GB limit that refuses it and not a wrapped size.
    const Case cases[] = {
        {false, 4, 4, 1, 4, "TextureCubeArray is not supported on this platform/GPU"},
        // The format is checked before any size.
        {true, 0, 0, 0, 36, "Invalid texture format (36) for TextureCubeArray"},
        {true, 4, 4, 1, 0, "Invalid texture format (0) for TextureCubeArray"},
        {true, 4, 4, 1, 66, "Invalid texture format (66) for TextureCubeArray"},
        {true, 0, 4, 1, 4, "TextureCubeArray has out of range width (got 0 max supported 4096)"},
        {true, 4097, 4, 1, 4, "TextureCubeArray has out of range width (got 4097 max supported 4096)"},
        {true, 4, 0, 1, 4, "TextureCubeArray has out of range height (got 0 max supported 4096)"},
        {true, 4, 4, 0, 4, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {true, 4, 4, 342, 4, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        // 2 x 6 faces of 4096 x 4096 texels of 16 bytes: 3,221,225,472 bytes.
        {true, 4096, 4096, 2, 20, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    CubemapArray* texture = NewArray();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The unsupported row clears this bit, and the Create below needs it, so it is set again
        // for each row.
        GetGraphicsCaps().shaderCaps |= kShaderCapsCubeArray;
        ASSERT_TRUE(texture->Create(2, 2, 1, kTexFormatRGBA32, false));
        // Create fills with 0xFF, so finding the 7 afterwards shows that the buffer was neither
        // refilled nor replaced.
        texture->GetPixelData()[0] = 7;
        if (!c.supported)
            GetGraphicsCaps().shaderCaps &= ~uint32_t(kShaderCapsCubeArray);
        GfxLogCapture log;
        EXPECT_FALSE(texture->Create(c.width, c.height, c.count, c.format, false));
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        // The message itself contains the word, so the search for a second one starts just past
        // its end.
        EXPECT_EQ(std::string::npos, log.Text().find("TextureCubeArray", log.Text().find(c.message) + strlen(c.message))) << "one message only";
        EXPECT_EQ(2, texture->GetDataWidth());
        // One cube of 2 x 2 faces at 4 bytes a texel: 16 * 6 = 96.
        EXPECT_EQ(96u, texture->GetDataSize());
        EXPECT_EQ(7, texture->GetPixelData()[0]);
    }
}

TEST_F(CubemapArrayTest, RebuildMipmapsRebuildsEveryFaceOfEveryCubeAndRefusesCompressedFormats)
{
    CubemapArray* texture = NewArray();
    ASSERT_TRUE(texture->Create(4, 4, 2, kTexFormatRGBA32, true));
    const uint32_t face = texture->GetFaceSize();
    ASSERT_EQ(uint32_t(4 * (16 + 4 + 1)), face);
    for (int i = 0; i < 12; ++i)
        memset(texture->GetPixelData() + i * face, 10 * (i + 1), 64);
    texture->RebuildMipmaps();
    for (int i = 0; i < 12; ++i)
    {
        const uint8_t* levels = texture->GetPixelData() + i * face;
        // Levels 1 and 2 take 16 + 4 = 20 bytes after the first 64. Averaging a uniform face gives
        // the same value back, so the expected bytes involve no rounding.
        EXPECT_EQ(std::vector<uint8_t>(20, uint8_t(10 * (i + 1))), std::vector<uint8_t>(levels + 64, levels + 84)) << "face " << i;
    }

    // Format 47 is one that Create accepts and the rebuild treats as compressed. The refusal must
    // leave the whole buffer as it was, smaller levels included.
    ASSERT_TRUE(texture->Create(8, 8, 1, 47, true));
    const std::vector<uint8_t> before(texture->GetPixelData(), texture->GetPixelData() + texture->GetDataSize());
    GfxLogCapture log;
    texture->RebuildMipmaps();
    EXPECT_TRUE(log.Contains("Rebuilding mipmaps of compressed CubemapArray textures is not supported"));
    EXPECT_EQ(before, std::vector<uint8_t>(texture->GetPixelData(), texture->GetPixelData() + texture->GetDataSize()));
}

TEST_F(CubemapArrayTest, UploadHandsEveryFaceToTheDeviceAndANonReadableArrayDropsItsBytes)
{
    for (bool readable : {true, false})
    {
        SCOPED_TRACE(readable ? "readable" : "not readable");
        // Both rounds share one device, so the list is emptied for the counts below to cover this
        // round only.
        device.cubeUploads.clear();
        CubemapArray* texture = NewArray();
        texture->SetName("sky");
        texture->SetIsReadable(readable);
        ASSERT_TRUE(texture->Create(2, 2, 2, kTexFormatRGBA32, false));
        // Marks the first byte so that the recorded copy can be told from the plain 0xFF fill.
        texture->GetPixelData()[0] = 1;
        texture->Apply(false);
        ASSERT_EQ(1u, device.cubeUploads.size());
        const RecordedCubeArrayUpload& upload = device.cubeUploads[0];
        EXPECT_EQ(texture->GetTextureID().id, upload.texture);
        EXPECT_EQ(16u, upload.faceSize);
        EXPECT_EQ(2, upload.size);
        EXPECT_EQ(2, upload.cubes);
        EXPECT_EQ(1, upload.mipCount);
        EXPECT_EQ(0u, upload.flags);
        EXPECT_EQ(int(GetGraphicsFormat(kTexFormatRGBA32, false)), upload.graphicsFormat);
        EXPECT_EQ(1, upload.firstFace[0]);
        EXPECT_TRUE(texture->IsUploaded());
        EXPECT_EQ(texture, Texture::FindTextureByTextureID(texture->GetTextureID()));
        // Two cubes of 16-byte faces make 16 * 12 = 192 bytes. A non-readable array loses them
        // once they are uploaded.
        EXPECT_EQ(readable ? 192u : 0u, texture->GetDataSize());
        EXPECT_EQ(readable, texture->GetPixelData() != nullptr);
        // The face size outlasts the bytes, so a face size above 0 does not mean that there is
        // pixel data to read.
        EXPECT_EQ(16u, texture->GetFaceSize());
        EXPECT_EQ(readable, texture->CanReloadData());

        // Emptied so that the list holds just the deletion made by the next call.
        device.deleted.clear();
        texture->ReleaseDeviceTexture();
        EXPECT_FALSE(texture->IsUploaded());
        EXPECT_EQ(std::vector<uint32_t>{texture->GetTextureID().id}, device.deleted);
        // Uploading again works from the kept bytes only.
        texture->UploadToDevice();
        // The uploads were not cleared after Apply, so a second successful upload counts 2, while
        // an array without bytes stays at 1.
        EXPECT_EQ(readable ? 2u : 1u, device.cubeUploads.size());
    }
    // Without device support nothing goes up.
    CubemapArray* texture = NewArray();
    ASSERT_TRUE(texture->Create(2, 2, 1, kTexFormatRGBA32, false));
    // Cleared only after Create, which would itself refuse to run without the capability.
    GetGraphicsCaps().shaderCaps &= ~uint32_t(kShaderCapsCubeArray);
    device.cubeUploads.clear();
    texture->UploadTexture();
    EXPECT_TRUE(device.cubeUploads.empty());
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(CubemapArrayTest, TheStreamedFormRoundTripsAndTheTypeTreeCarriesItsFlags)
{
    CubemapArray* source = NewArray();
    source->SetName("probe");
    ASSERT_TRUE(source->Create(4, 4, 2, kTexFormatRGBA32, true));
    for (uint32_t i = 0; i < source->GetDataSize(); ++i)
        source->GetPixelData()[i] = uint8_t(i * 7);
    source->GetSettingsForWrite().m_WrapU = 2;
    source->SetStoredColorSpaceNoDirtyNoApply(1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // The writer and its transfer go out of scope before the bytes are read.
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, 0);
        source->TransferStreamedWrite(transfer);
    }
    CubemapArray* back = NewArray();
    StreamCubeArrayFrom(*back, bytes);
    EXPECT_STREQ("probe", back->GetName());
    EXPECT_EQ(4, back->GetDataWidth());
    EXPECT_EQ(2, back->GetCubemapCount());
    EXPECT_EQ(3, back->CountMipmaps());
    EXPECT_EQ(source->GetFaceSize(), back->GetFaceSize());
    ASSERT_EQ(source->GetDataSize(), back->GetDataSize());
    EXPECT_EQ(0, memcmp(source->GetPixelData(), back->GetPixelData(), source->GetDataSize()));
    EXPECT_EQ(2, back->GetSettings().m_WrapU);
    EXPECT_EQ(1, back->GetStoredColorSpace());
    float x = 0, y = 0;
    back->GetTexelSize(x, y);
    // The stored fields contain no texel size, so reading has to work it out again from the width:
    // 1 / 4.
    EXPECT_FLOAT_EQ(0.25f, x);

    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    const struct
    {
        const char* field;
        const char* type;
        uint32_t flags;
    } nodes[] = {{"m_Width", "int", 0x10},        {"m_CubemapCount", "int", 0x10},        {"m_Format", "int", 0},
                 {"m_MipCount", "int", 0x10},     {"m_DataSize", "unsigned int", 0x10},   {"m_TextureSettings", "GLTextureSettings", 0},
                 {"m_ColorSpace", "int", 0},      {"image data", "TypelessData", 0x4001}, {"m_StreamData", "StreamingInfo", 0}};
    for (const auto& n : nodes)
    {
        SCOPED_TRACE(n.field);
        const TypeTreeIterator node = tree.Root().FindChild(n.field);
        // The search gives a null iterator for an unknown name, so the test stops here before
        // asking that node for its type.
        ASSERT_FALSE(node.IsNull());
        EXPECT_STREQ(n.type, node.Type());
        // The child alignment bit is masked off, so the table lists only the remaining flags.
        EXPECT_EQ(n.flags, node.GetNode().m_MetaFlag & ~uint32_t(kMetaFlagAnyChildAligns));
    }
    // This flag matches the Align call that follows m_IsReadable in the hand-made layout; without
    // the padding, the image data header would be read from the wrong offset.
    EXPECT_EQ(uint32_t(kMetaFlagAlignBytes), tree.Root().FindChild("m_IsReadable").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
}

TEST_F(CubemapArrayTest, ReadingStoredImageDataSizesTheFacesFromTheStoredTotal)
{
    // Streamed read and safe read take the same steps.
    for (bool safe : {false, true})
    {
        SCOPED_TRACE(safe ? "safe read" : "streamed read");
        // Sends the same stored object down whichever path this round covers, so each block below
        // states its expectations once for both.
        auto read = [&](CubemapArray& texture, StoredCubemapArray& stored, uint32_t flags) {
            if (safe)
                SafeReadCubeArrayFrom(texture, stored, flags);
            else
                StreamCubeArrayFrom(texture, WriteCubeArrayStored(stored), flags);
        };
        {
            StoredCubemapArray stored;
            CubemapArray* texture = NewArray();
            read(*texture, stored, 0);
            // 6144 bytes over 2 * 6 faces gives 512, taken from the stored total and not from
            // width and format.
            EXPECT_EQ(512u, texture->GetFaceSize());
            EXPECT_EQ(6144u, texture->GetDataSize());
            ASSERT_NE(nullptr, texture->GetPixelData());
            // The last byte shows that the whole block arrived, not just its start.
            EXPECT_EQ(0x5A, texture->GetPixelData()[6143]);
            EXPECT_EQ(1, texture->GetStoredColorSpace());
        }
        {
            // Not readable and stored without bytes: nothing is kept.
            StoredCubemapArray stored;
            stored.dataSize = 0;
            // Emptied along with dataSize, because a count that differed from it would be refused
            // as damage instead.
            stored.bytes.clear();
            stored.isReadable = false;
            CubemapArray* texture = NewArray();
            // Gives the array 96 bytes and a 16-byte face first, so the zeros below show that the
            // read dropped old contents.
            ASSERT_TRUE(texture->Create(2, 2, 1, kTexFormatRGBA32, false));
            read(*texture, stored, 0);
            EXPECT_EQ(nullptr, texture->GetPixelData());
            EXPECT_EQ(0u, texture->GetDataSize());
            EXPECT_EQ(0u, texture->GetFaceSize());
        }
        {
            // Stored bytes that disagree with the stored total are refused, naming the problem.
            StoredCubemapArray stored;
            // dataSize stays at 6144, so the two counts now disagree.
            stored.bytes.resize(100);
            CubemapArray* texture = NewArray();
            GfxLogCapture log;
            // The damage record is global. It is cleared before the read so that the check sees
            // this damage alone, and again afterwards so that nothing is left for later rounds or
            // tests.
            ClearDamagedDataFile();
            read(*texture, stored, 0);
            EXPECT_TRUE(log.Contains("has damaged data (the stored byte count differs from m_DataSize)")) << log.Text();
            // Noted as damage to the texture's file, which a start ends on.
            EXPECT_TRUE(GetDamagedDataFile().problem.ends_with("' has damaged data (the stored byte count differs from m_DataSize)"))
                << GetDamagedDataFile().problem;
            ClearDamagedDataFile();
            EXPECT_EQ(nullptr, texture->GetPixelData());
            EXPECT_EQ(0u, texture->GetDataSize());
            // A refused read leaves no bytes, and an upload attempt then must not mark the array
            // as uploaded.
            texture->UploadTexture();
            EXPECT_FALSE(texture->IsUploaded());
        }
    }
}

TEST_F(CubemapArrayTest, StoredBytesThatDoNotMakeWholeFacesAreRefusedBeforeAnyUpload)
{
    StoredCubemapArray stored;
    // 6145 is 12 * 512 + 1. Both counts are raised together, so the comparison between them passes
    // and the whole-face check is what refuses the data.
    stored.dataSize = 6145;
    stored.bytes.resize(6145);
    CubemapArray* texture = NewArray();
    GfxLogCapture log;
    StreamCubeArrayFrom(*texture, WriteCubeArrayStored(stored));
    EXPECT_TRUE(log.Contains("m_DataSize is not m_CubemapCount x 6 faces")) << log.Text();
    EXPECT_EQ(nullptr, texture->GetPixelData());
    texture->UploadTexture();
    EXPECT_TRUE(device.cubeUploads.empty());
}

TEST_F(CubemapArrayTest, TheAsyncUploadFieldsDescribeTheStreamedFaces)
{
    CubemapArray* texture = NewArray();
    ASSERT_TRUE(texture->Create(8, 8, 2, kTexFormatRGBA32, true));
    texture->GetStreamData().path = "archive:/res";
    texture->GetStreamData().offset = 128;
    // Deliberately unlike the real size: the command's dataSize is expected to be 340 * 12 = 4080,
    // worked out from the faces and not copied from here.
    texture->GetStreamData().size = 999;
    AsyncUploadCommand command;
    command.packed = 4;  // the common part's mip count
    texture->FillAsyncUploadCommand(command, 0);
    EXPECT_EQ(kTexFormatRGBA32, command.format);
    EXPECT_EQ(128u, command.fileOffset);
    EXPECT_EQ(texture->GetFaceSize(), command.elementSize);
    EXPECT_EQ(2, command.cubeCount);
    EXPECT_EQ(8, command.width);
    EXPECT_EQ(8, command.height);
    // The depth counts layers, two cubes of six faces, while cubeCount above counts cubes.
    EXPECT_EQ(12, command.depth);
    EXPECT_EQ(uint64_t(4 * (64 + 16 + 4 + 1)) * 12, command.dataSize);
    EXPECT_NE(0, command.flags & kAsyncUploadHasMips);
    // Filling the command is enough to mark the array as uploaded; the test makes no upload call
    // of its own.
    EXPECT_TRUE(texture->IsUploaded());
}
