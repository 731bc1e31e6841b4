/*
 * Writes shader assets to bytes and reads them back, checking which platform's program data is
 * unpacked, how damaged lengths and offsets are handled and what survives a round trip. The usual
 * path is a description, turned into blob arrays that a test may alter, then stored bytes, then a
 * streamed read through a small holder object. The selected renderer decides which blob is
 * unpacked during that read, so it has to be set first. Logged messages and the global record of
 * damaged data show how a bad entry was reported.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/Decompressor.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/Tests/ShaderAssetTestSupport.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace
{
    // A shader object read from stored bytes through its streamed read.
    struct ReadShader
    {
        // The whole read happens here, so the renderer, the log capture and the cleared damage
        // record must be ready before the object is constructed.
        explicit ReadShader(const std::vector<uint8_t>& bytes)
        {
            shader = CreateObjectOfType<Shader>();
            // The name given to the reader is what later appears as the file in messages and in
            // the damage record.
            MemoryStreamReader reader(bytes.data(), bytes.size(), "shader");
            StreamReadTransfer transfer(reader);
            shader->TransferStreamedRead(transfer);
            // Kept because the reader ends with the constructor. Tests compare it with the number
            // of bytes to see that the read consumed the record exactly.
            position = reader.GetPosition();
        }
        ~ReadShader() { DeleteEngineObject(shader); }
        std::string Blob() const { return std::string(shader->GetDecompressedBlob().begin(), shader->GetDecompressedBlob().end()); }

        Shader* shader;
        int64_t position;
    };

    std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

    // The order of the platforms matters: index 0 of the blob arrays belongs to platform 9 and
    // index 1 to platform 14.
    contentbuilder::ShaderAssetDescription TwoPlatformShader()
    {
        contentbuilder::ShaderAssetDescription description = contentbuilder::MakeSampleShaderDescription();
        description.name = "Test/Two Platforms";
        description.platforms = {9, 14};
        return description;
    }

    // Stores the blob arrays just as they are given, without checking them against the
    // description. This lets a test use plain text as program data, or offsets and lengths that do
    // not fit.
    std::vector<uint8_t> WriteWithBlobs(const contentbuilder::ShaderAssetDescription& description, const contentbuilder::ShaderBlobArrays& blobs)
    {
        SerializedShader parsed;
        contentbuilder::FillSerializedShader(description, parsed);
        return contentbuilder::WriteShaderObjectData(description.name, parsed, blobs);
    }
}

TEST(ShaderCompilerPlatform, EachRendererHasItsPlatform)
{
    struct Case { int renderer; int32_t platform; };
    // Several renderers may share a platform: 4, 24 and -1 all give 21, so an unset renderer still
    // gets an answer.
    const Case cases[] = {{16, 14}, {11, 9}, {8, 5}, {17, 15}, {4, 21}, {2, 4}, {23, 20}, {24, 21}, {-1, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(c.platform, Shader::GetShaderCompilerPlatform(c.renderer)) << c.renderer;

    // The settings' answer is the running device's platform once the layer is installed.
    ResetSettingsServices();
    // The table was reset just before, so the entry found below comes from this call and not from
    // an earlier test.
    InstallShaderAssetLayer();
    ASSERT_NE(nullptr, GetSettingsServices().getShaderCompilerPlatform);
    ResetSettingsServices();
}

TEST(ShaderProgramBlob, TheRunningRenderersPlatformIsDecompressed)
{
    const contentbuilder::ShaderAssetDescription description = TwoPlatformShader();
    const std::vector<uint8_t> bytes = WriteWithBlobs(description, contentbuilder::BuildShaderBlobArrays(description, {Bytes("blob of platform 9"), Bytes("blob of platform fourteen")}));

    struct Case { int renderer; const char* blob; const char* message; };
    // Renderers 16 and 11 find their own platforms, 14 and 9. Platforms 5 and 21 are not in the
    // asset, and both fall back to the first blob, that of platform 9. For 5 this is reported,
    // while for 21 it is silent.
    const Case cases[] = {
        {16, "blob of platform fourteen", nullptr},
        {11, "blob of platform 9", nullptr},
        {8, "blob of platform 9", "Desired shader compiler platform 5 is not available in shader blob"},
        {4, "blob of platform 9", nullptr},
    };
    for (const Case& c : cases)
    {
        SelectRenderer(c.renderer);
        ShaderLogCapture log;
        ReadShader read(bytes);
        EXPECT_EQ(c.blob, read.Blob()) << c.renderer;
        // The read must end at the same place whichever blob was chosen, fallback included, or
        // whatever is stored next would be read from the wrong position.
        EXPECT_EQ(int64_t(bytes.size()), read.position);
        if (c.message != nullptr)
        {
            ASSERT_EQ(1u, log.Messages().size()) << c.renderer;
            EXPECT_EQ(c.message, log.Messages()[0]);
        }
        else
            EXPECT_TRUE(log.Messages().empty()) << c.renderer << ": " << log.Messages()[0];
        EXPECT_TRUE(read.shader->IsBaked());
        EXPECT_STREQ("Test/Two Platforms", read.shader->GetParsedForm()->m_Name.c_str());
    }
}

TEST(ShaderProgramBlob, DamagedEntriesLeaveNoProgramData)
{
    const contentbuilder::ShaderAssetDescription description = TwoPlatformShader();
    const contentbuilder::ShaderBlobArrays good = contentbuilder::BuildShaderBlobArrays(description, {Bytes("nine nine nine nine"), Bytes("fourteen")});
    // This is the size of the compressed bytes of both platforms together, so the offset cases are
    // measured against the end of the shared array and not of one entry.
    const uint32_t blobSize = uint32_t(good.compressedBlob.size());

    struct Case
    {
        const char* what;
        uint32_t offset, compressedLength, decompressedLength;
        bool corrupt;
        bool reported;
    };
    // The intact entry decodes to 19 bytes, the length of "nine nine nine nine". A zero length, or
    // an offset exactly at the end, counts as no data and stays silent. A range that runs over the
    // end, a length of 40 that the data cannot fill, and bytes that do not decode are reported.
    const Case cases[] = {
        {"zero compressed length", 0, 0, 19, false, false},
        {"zero decompressed length", 0, good.compressedLengths[0], 0, false, false},
        {"offset at the end", blobSize, good.compressedLengths[0], 19, false, false},
        {"range past the end", blobSize - 2, good.compressedLengths[0], 19, false, true},
        {"longer than decoded", 0, good.compressedLengths[0], 40, false, true},
        {"damaged bytes", 0, good.compressedLengths[0], 19, true, true},
    };
    SelectRenderer(11);
    for (const Case& c : cases)
    {
        // Only entry 0 is altered, on a fresh copy for each case, because renderer 11 reads
        // platform 9.
        contentbuilder::ShaderBlobArrays blobs = good;
        blobs.offsets[0] = c.offset;
        blobs.compressedLengths[0] = c.compressedLength;
        blobs.decompressedLengths[0] = c.decompressedLength;
        // The lengths and the offset stay correct here, so the range checks pass and the failure
        // has to come from the decoder.
        if (c.corrupt)
            blobs.compressedBlob[0] = 0xF0, blobs.compressedBlob[1] = 0xFF, blobs.compressedBlob[2] = 0xFF;
        ShaderLogCapture log;
        // The damage record is global. Clearing it before the read and again after the checks
        // keeps one case from being taken for the next, and leaves nothing for later tests.
        ClearDamagedDataFile();
        ReadShader read(WriteWithBlobs(description, blobs));
        EXPECT_TRUE(read.shader->GetDecompressedBlob().empty()) << c.what;
        // A reported entry is damage of its file, which the player's start ends on.
        const DamagedDataFile damaged = GetDamagedDataFile();
        if (c.reported)
        {
            ASSERT_EQ(1u, log.Messages().size()) << c.what;
            EXPECT_NE(std::string::npos, log.Messages()[0].find("Shader 'Test/Two Platforms'")) << log.Messages()[0];
            EXPECT_EQ("shader", damaged.path) << c.what;
            EXPECT_NE(std::string::npos, damaged.problem.find("the program data of shader 'Test/Two Platforms'")) << damaged.problem;
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty()) << c.what;
            EXPECT_EQ("", damaged.path) << c.what;
        }
        ClearDamagedDataFile();
    }
}

TEST(ShaderProgramBlob, ADecompressedLengthBeyondWhatTheCompressedBytesHoldIsRefusedBeforeAllocating)
{
    const contentbuilder::ShaderAssetDescription description = TwoPlatformShader();
    const contentbuilder::ShaderBlobArrays good = contentbuilder::BuildShaderBlobArrays(description, {Bytes("nine nine nine nine"), Bytes("fourteen")});
    const uint32_t compressed = good.compressedLengths[0];
    // The product is formed in 64 bits, since a large compressed length times 255 does not fit 32.
    // An entry of 20 bytes, for example, may claim up to 5100.
    EXPECT_EQ(uint64_t(compressed) * 255u, Shader::MaxDecompressedProgramLength(compressed));
    // For very long input the factor alone would allow about a terabyte, so a fixed maximum takes
    // over.
    EXPECT_EQ(Shader::kMaxDecompressedProgramBlob, Shader::MaxDecompressedProgramLength(0xFFFFFFFFu));
    SelectRenderer(11);
    struct Case
    {
        uint32_t decompressedLength;
        bool refused;  // else decompressed and found short
    };
    // At most 255 output bytes per LZ4 byte: the largest length passes the bound (and the decoder then
    // finds the data short); one more, 2 GiB or 4 GiB is refused before anything is sized from it.
    for (const Case& c : {Case{compressed * 255u, false}, Case{compressed * 255u + 1, true}, Case{0x7FFFFFFFu, true}, Case{0xFFFFFFFFu, true}})
    {
        contentbuilder::ShaderBlobArrays blobs = good;
        blobs.decompressedLengths[0] = c.decompressedLength;
        ShaderLogCapture log;
        ReadShader read(WriteWithBlobs(description, blobs));
        EXPECT_TRUE(read.shader->GetDecompressedBlob().empty()) << c.decompressedLength;
        // An empty buffer could still hold memory from a failed attempt. A capacity of 0 shows
        // that nothing was reserved for the claimed length.
        if (c.refused)
            EXPECT_EQ(0u, read.shader->GetDecompressedBlob().capacity()) << c.decompressedLength;
        // Both kinds of failure log one message, and its wording tells which check caught the
        // entry: the bound on the length or the decoder.
        ASSERT_EQ(1u, log.Messages().size()) << c.decompressedLength;
        const std::string& message = log.Messages()[0];
        EXPECT_NE(std::string::npos, message.find("Shader 'Test/Two Platforms' in file 'shader'")) << message;
        if (c.refused)
            EXPECT_NE(std::string::npos, message.find("decompressedLengths gives " + std::to_string(c.decompressedLength) + " bytes, more than its " +
                                                      std::to_string(compressed) + " compressed bytes can hold"))
                << message;
        else
            EXPECT_NE(std::string::npos, message.find("could not be decompressed")) << message;
    }
}

TEST(ShaderTransfer, AWrittenShaderReadsBackWithoutItsBlobAndBaked)
{
    const contentbuilder::ShaderAssetDescription description = TwoPlatformShader();
    SelectRenderer(11);
    ReadShader original(contentbuilder::WriteShaderObjectData(description));
    ASSERT_FALSE(original.shader->GetDecompressedBlob().empty());
    // The flag is cleared so that the true value read back cannot come from this object's state.
    // The write stores 1 regardless, as the check on the raw bytes at the end confirms.
    original.shader->SetBaked(false);
    // The keys are added in reverse order on purpose: the map is sorted, so "_A" must come out
    // first after the read.
    original.shader->GetNonModifiableTextures()[core::string("_b")] = TextureReference(3);
    original.shader->GetNonModifiableTextures()[core::string("_A")] = TextureReference(5);

    dynamic_array<uint8_t> written(kMemTempAlloc);
    {
        // The writer and transfer live in their own scope and are gone before the bytes are used.
        MemoryStreamWriter writer(written);
        StreamWriteTransfer transfer(writer);
        original.shader->TransferStreamedWrite(transfer);
    }
    ReadShader back(std::vector<uint8_t>(written.begin(), written.end()));
    // The program data is not part of what is written, so a shader read back this way has its
    // parsed form but no blob to load programs from.
    EXPECT_TRUE(back.shader->GetDecompressedBlob().empty());
    EXPECT_TRUE(back.shader->IsBaked());
    EXPECT_EQ(int64_t(written.size()), back.position);
    // Streaming both parsed forms and comparing the bytes covers every field that is stored, with
    // no need for a comparison operator on the records.
    const dynamic_array<uint8_t> before = WriteStreamedRecord(*original.shader->GetParsedForm());
    const dynamic_array<uint8_t> after = WriteStreamedRecord(*back.shader->GetParsedForm());
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size()));
    auto& textures = back.shader->GetNonModifiableTextures();
    ASSERT_EQ(2u, textures.size());
    EXPECT_STREQ("_A", textures.begin()->first.c_str());
    EXPECT_EQ(5, textures.begin()->second.GetInstanceID());

    // There is no padding between the texture map and the baked flag: it is the last byte before
    // the final padding.
    EXPECT_EQ(1, written[written.size() - 4]);
}

// Builds a pass with two variants, the second a copy of the first plus a fog keyword, and checks
// the records in the parsed form against the raw bytes of the blob.
TEST(ShaderAssetWriter, VariantsShareOneEntryAcrossStagesAndTheBlobTableIsConsistent)
{
    contentbuilder::ShaderAssetDescription description = contentbuilder::MakeSampleShaderDescription();
    contentbuilder::ShaderVariantDescription fog = description.subShaders[0].passes[0].variants[0];
    fog.keywords = {"FOG_LINEAR"};
    description.subShaders[0].passes[0].variants.push_back(fog);
    SerializedShader parsed;
    contentbuilder::FillSerializedShader(description, parsed);
    const SerializedPass& pass = parsed.m_SubShaders[0].m_Passes[0];
    ASSERT_EQ(2u, pass.m_Programs[kSerializedStageVertex].m_SubPrograms.size());
    for (size_t i = 0; i < 2; ++i)
    {
        // The blob index follows the variant and not the stage: variant 0 uses entry 0 and variant
        // 1 entry 1 in both stages. Two variants therefore need two entries and not four, which
        // the count read from the blob confirms.
        EXPECT_EQ(i, pass.m_Programs[kSerializedStageVertex].m_SubPrograms[i].m_BlobIndex);
        EXPECT_EQ(i, pass.m_Programs[kSerializedStageFragment].m_SubPrograms[i].m_BlobIndex);
        EXPECT_EQ(4, pass.m_Programs[kSerializedStageFragment].m_SubPrograms[i].m_GpuProgramType);
    }
    // The keyword given by name is stored as a bit in the set, and FOG_LINEAR has index 17.
    EXPECT_TRUE(pass.m_Programs[kSerializedStageVertex].m_SubPrograms[1].m_KeywordSet.IsEnabled(17));
    EXPECT_EQ(kPassForwardBase, GetPassTypeFromTags(pass.m_State.m_Tags.tags));

    const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
    uint32_t count = 0, offset = 0, length = 0, version = 0, type = 0;
    std::memcpy(&count, blob.data(), 4);
    ASSERT_EQ(2u, count);
    // The blob starts with a 4-byte count, followed by an offset and a length of 4 bytes each per
    // entry. Entry 1 therefore starts at 4 + 8 = 12, with its length at 16.
    std::memcpy(&offset, blob.data() + 12, 4);
    std::memcpy(&length, blob.data() + 16, 4);
    // The last entry must end exactly where the blob does, with no bytes left over.
    EXPECT_EQ(blob.size(), size_t(offset) + length);
    // An entry begins with its version and then its program type, and that type must agree with
    // the 4 in the records above.
    std::memcpy(&version, blob.data() + offset, 4);
    std::memcpy(&type, blob.data() + offset + 4, 4);
    EXPECT_GT(version, 201708219u);
    EXPECT_EQ(4u, type);
    const std::string text(blob.begin(), blob.end());
    EXPECT_NE(std::string::npos, text.find("#version 300 es"));
    EXPECT_NE(std::string::npos, text.find("FOG_LINEAR"));
}
