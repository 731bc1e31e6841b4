/*
 * Checks how shader program entries are found in a binary blob and decoded, and where decoded
 * parameters are placed in a record. Writer and MakeEntry assemble entries field by field in the
 * order the parser reads them, and Parse hands them to ParseSubProgramEntry. The tests go from the
 * outside in: the table lookup, the peek at an entry's type, full parsing at the layout
 * boundaries, refusal of damaged entries, then the Add functions without a blob. Builtin keywords
 * are registered before entries with keyword names are parsed.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderBlobEntry.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace shader_blob_entry_tests
{
    // Builds an entry as a run of 32-bit words. Calls return the writer, so fields chain in stored
    // order, and they leave the size a multiple of four.
    struct Writer
    {
        std::vector<uint8_t> bytes;
        Writer& Word(uint32_t w)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&w);
            bytes.insert(bytes.end(), p, p + 4);
            return *this;
        }
        Writer& Text(const std::string& text)
        {
            // The stored length leaves out the padding: "abcde" takes 4 + 5 + 3 = 12 bytes. The
            // filler is not zero, so a parser that took padding into a name would fail the name
            // comparisons.
            Word(uint32_t(text.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            while (bytes.size() % 4 != 0)
                bytes.push_back(0xCD);
            return *this;
        }
        // name, then type, rows, components, matrix flag, array size, location
        Writer& Parameter(const std::string& name, uint32_t rows, uint32_t components, bool matrix, uint32_t location)
        {
            return Text(name).Word(0).Word(rows).Word(components).Word(matrix ? 1 : 0).Word(0).Word(location);
        }
    };

    // An entry of the given version: keywords FOG_LINEAR and SHADOWS_SOFT, 5 code bytes, two channel
    // bindings, the default constant buffer with "_Color", a buffer "Lights" (size 20) with a matrix
    // and (newer layouts) a structure "Light" of one member, and resource bindings of every kind.
    std::vector<uint8_t> MakeEntry(uint32_t version)
    {
        Writer w;
        w.Word(version).Word(6).Word(0).Word(0).Word(0).Word(0);
        w.Word(2).Text("FOG_LINEAR").Text("SHADOWS_SOFT");
        w.Text("abcde");
        // A channel mask and the binding count, then pairs of source and target. Sources 4 and 5
        // both go to target 13, so only the later pair may survive, while both sources still count
        // in the source map.
        w.Word(0x3).Word(2).Word(4).Word(13).Word(5).Word(13);
        w.Word(2);
        w.Text("$Globals").Word(16).Word(1).Parameter("_Color", 1, 4, false, 7);
        // The structure count is present only past this version; a version equal to the constant
        // still has the older layout. Where the layout has the count, it is written even when it
        // is 0.
        if (version > kShaderBlobStructsAfterVersion)
            w.Word(0);
        w.Text("Lights").Word(20).Word(1).Parameter("_Mat", 4, 4, true, 16);
        if (version > kShaderBlobStructsAfterVersion)
            w.Word(1).Text("Light").Word(32).Word(2).Word(16).Word(1).Parameter("color", 1, 4, false, 0);
        w.Word(6);
        // The last word packs two values: the low byte is the dimension, 2, and the upper 24 bits
        // are the sampler index, whose 0xFFFFFF must come back as -1.
        w.Text("_MainTex").Word(0).Word(3).Word((0xFFFFFFu << 8) | 2);
        if (version > kShaderBlobMultisampleAfterVersion)
            w.Word(1);
        w.Text("Lights").Word(1).Word(2).Word(0);
        w.Text("_Data").Word(2).Word(4).Word(0);
        w.Text("_Out").Word(3).Word(1).Word(5);
        w.Text("sampler").Word(4).Word(9).Word(0x55);
        w.Text("_Future").Word(7).Word(1).Word(1);
        return w.bytes;
    }

    std::unique_ptr<SerializedSubProgram> Parse(const std::vector<uint8_t>& entry, uint32_t* codeOffset = nullptr)
    {
        return std::unique_ptr<SerializedSubProgram>(ParseSubProgramEntry(entry.data(), entry.data() + entry.size(), codeOffset));
    }
}
using namespace shader_blob_entry_tests;

TEST(ShaderBlobEntryTest, EntryTableIsCheckedAgainstTheBlob)
{
    struct Case
    {
        const char* what;
        // The count comes first, then a byte offset and a length for each entry. With two entries
        // the table ends at byte (1 + 2 * 2) * 4 = 20, where entry 0 begins. Entry 1 runs from 24
        // to 28, the exact end of the blob; with length 8 it would reach 32 and must be refused.
        std::vector<uint32_t> words;
        uint32_t index;
        bool found;
    };
    // Blobs of 7 words (28 bytes): the count, the table, the data.
    const Case cases[] = {
        {"valid", {2, 20, 4, 24, 4, 0xAAAA, 0xBBBB}, 1, true},
        {"index past the count", {2, 20, 4, 24, 4, 0xAAAA, 0xBBBB}, 2, false},
        {"entry past the end", {2, 20, 4, 24, 8, 0xAAAA, 0xBBBB}, 1, false},
        {"offset far outside", {1, 0xFFFFFFF0u, 0x20, 0, 0, 0, 0}, 0, false},
        {"count larger than the table", {0x40000000u, 12, 4, 0, 0, 0, 0}, 1, false},
        {"empty entry at the end", {1, 28, 0, 0, 0, 0, 0}, 0, true},
    };
    // Two of the cases overflow 32-bit arithmetic: 0xFFFFFFF0 + 0x20 wraps to 0x10, and 0x40000000
    // table rows of 8 bytes wrap to 0. A bounds check done in 32 bits would let both through.
    for (const Case& c : cases)
    {
        std::vector<uint8_t> blob(c.words.size() * 4);
        std::memcpy(blob.data(), c.words.data(), blob.size());
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(c.found, FindProgramBlobEntry(blob.data(), blob.size(), c.index, data, length)) << c.what;
        if (c.found)
            EXPECT_LE(size_t(data - blob.data()) + length, blob.size()) << c.what;
    }
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // An empty blob has no room even for the count, so the lookup must fail before it reads
    // through the null pointer.
    EXPECT_FALSE(FindProgramBlobEntry(nullptr, 0, 0, data, length));
}

TEST(ShaderBlobEntryTest, PeekReadsTheTypeOfSupportedEntriesOnly)
{
    Writer shortEntry;
    // Four bytes hold the version but no type; the answer is 0, the same as for an unsupported
    // version.
    shortEntry.Word(kShaderBlobFirstVersion);
    Writer old;
    old.Word(kShaderBlobFirstVersion - 1).Word(6);
    Writer current;
    current.Word(kShaderBlobFirstVersion).Word(6);
    auto peek = [](const Writer& w) { return PeekSubProgramType(w.bytes.data(), w.bytes.data() + w.bytes.size()); };
    EXPECT_EQ(0u, peek(shortEntry));
    EXPECT_EQ(0u, peek(old));
    EXPECT_EQ(6u, peek(current));
}

TEST(ShaderBlobEntryTest, ParsesEveryLayoutIntoTheRecord)
{
    RegisterBuiltinShaderKeywords();
    // The versions sit on the layout boundaries: the first two equal a threshold and so still lack
    // the field it introduces, and the last is one past the multisample threshold.
    for (uint32_t version : {uint32_t(kShaderBlobStructsAfterVersion), uint32_t(kShaderBlobMultisampleAfterVersion), uint32_t(kShaderBlobMultisampleAfterVersion) + 1})
    {
        SCOPED_TRACE(version);
        uint32_t codeOffset = 0;
        std::unique_ptr<SerializedSubProgram> record = Parse(MakeEntry(version), &codeOffset);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(6, record->m_GpuProgramType);
        EXPECT_TRUE(record->m_KeywordSet.IsEnabled(kShaderKeywordFogLinear));
        EXPECT_TRUE(record->m_KeywordSet.IsEnabled(kShaderKeywordShadowsSoft));
        EXPECT_EQ(2, record->m_KeywordSet.Count());
        EXPECT_EQ(std::string("abcde"), std::string(record->m_ProgramCode.begin(), record->m_ProgramCode.end()));
        // Six header words, the keyword count, two names of 4 + 12 bytes ("FOG_LINEAR" is padded
        // from 10 to 12) and the code length put the first code byte at 64.
        EXPECT_EQ(4u * 6 + 4 + 16 + 16 + 4, codeOffset);
        // Two bindings to target 13: one pair {5, 13}; bits 0, 1 (mask), 4 and 5.
        ASSERT_EQ(1u, record->m_Channels.m_Channels.size());
        EXPECT_EQ(5, record->m_Channels.m_Channels[0].source);
        EXPECT_EQ(0x33, record->m_Channels.m_SourceMap);
        // The default buffer's parameter is plain; the second buffer is a record.
        ASSERT_EQ(1u, record->m_VectorParams.size());
        EXPECT_STREQ("_Color", record->m_VectorParams[0].m_Name.c_str());
        EXPECT_EQ(7, record->m_VectorParams[0].m_Index);
        ASSERT_EQ(1u, record->m_ConstantBuffers.size());
        const ConstantBuffer& lights = record->m_ConstantBuffers[0];
        EXPECT_STREQ("Lights", lights.m_Name.c_str());
        EXPECT_EQ(20, lights.m_Size);
        ASSERT_EQ(1u, lights.m_MatrixParams.size());
        EXPECT_EQ(4, lights.m_MatrixParams[0].m_RowCount);
        if (version > kShaderBlobStructsAfterVersion)
        {
            ASSERT_EQ(1u, lights.m_StructParams.size());
            ASSERT_EQ(1u, lights.m_StructParams[0].m_VectorMembers.size());
            EXPECT_STREQ("color", lights.m_StructParams[0].m_VectorMembers[0].m_Name.c_str());
        }
        else
            EXPECT_TRUE(lights.m_StructParams.empty());
        ASSERT_EQ(1u, record->m_TextureParams.size());
        EXPECT_EQ(-1, record->m_TextureParams[0].m_SamplerIndex);
        EXPECT_EQ(2, record->m_TextureParams[0].m_Dim);
        EXPECT_EQ(version > kShaderBlobMultisampleAfterVersion, record->m_TextureParams[0].m_MultiSampled);
        ASSERT_EQ(1u, record->m_ConstantBufferBindings.size());
        EXPECT_EQ(2, record->m_ConstantBufferBindings[0].m_Index);
        ASSERT_EQ(1u, record->m_BufferParams.size());
        ASSERT_EQ(1u, record->m_UAVParams.size());
        EXPECT_EQ(5, record->m_UAVParams[0].m_OriginalIndex);
        ASSERT_EQ(1u, record->m_Samplers.size());  // the kind-7 binding after it was skipped
        EXPECT_EQ(0x55u, record->m_Samplers[0].sampler);
        EXPECT_EQ(9, record->m_Samplers[0].bindPoint);
    }
}

TEST(ShaderBlobEntryTest, CutOrDamagedEntriesGiveNoRecord)
{
    RegisterBuiltinShaderKeywords();
    const std::vector<uint8_t> entry = MakeEntry(kShaderBlobMultisampleAfterVersion + 1);
    // Every prefix that ends inside a field fails (the last field is the final resource binding).
    for (size_t length = 0; length + 4 <= entry.size(); length += 4)
    {
        // The entry is a whole number of words, so the cuts run from the empty entry to one that
        // lacks just the last word.
        std::vector<uint8_t> cut(entry.begin(), entry.begin() + length);
        EXPECT_EQ(nullptr, Parse(cut)) << length;
    }
    std::vector<uint8_t> old = entry;
    const uint32_t tooOld = kShaderBlobFirstVersion - 1;
    std::memcpy(old.data(), &tooOld, 4);
    EXPECT_EQ(nullptr, Parse(old));
    Writer bigCode;
    // The code length follows 32 bytes of fields, and 32 + 0xFFFFFFF0 wraps to 0x10 in 32 bits. It
    // has to be refused against the bytes that are left, not by an end position that can wrap.
    bigCode.Word(kShaderBlobFirstVersion).Word(6).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0xFFFFFFF0u);
    EXPECT_EQ(nullptr, Parse(bigCode.bytes));
    Writer hugeString;
    // A keyword name of 0x7FFFFFFF bytes: rounded up to a multiple of four it becomes 0x80000000,
    // which is negative as a signed 32-bit number.
    hugeString.Word(kShaderBlobFirstVersion).Word(6).Word(0).Word(0).Word(0).Word(0).Word(1).Word(0x7FFFFFFFu);
    EXPECT_EQ(nullptr, Parse(hugeString.bytes));
}

TEST(ShaderBlobEntryTest, ContentBuilderEntriesParse)
{
    RegisterBuiltinShaderKeywords();
    const contentbuilder::ShaderAssetDescription description = contentbuilder::MakeSampleShaderDescription();
    const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(FindProgramBlobEntry(blob.data(), blob.size(), 0, data, length));
    std::unique_ptr<SerializedSubProgram> record(ParseSubProgramEntry(data, data + length, nullptr));
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(int32_t(contentbuilder::kShaderBlobProgramType), record->m_GpuProgramType);
    EXPECT_FALSE(record->m_ProgramCode.empty());
}

TEST(ShaderBlobEntryTest, MembersGoToTheMostRecentBufferAndItsStructures)
{
    SerializedSubProgram record;
    AddVectorParam(record, "color", 0, 0, 0, 4);           // no buffer yet: global
    AddStructParam(record, "Lights", 0, 1, 16);            // no buffer: ignored
    AddConstantBuffer(record, "Buffer", 32);
    AddStructParam(record, "Lights", 0, 2, 16);
    AddVectorParam(record, "Lights.color", 0, 0, 0, 4);    // into the structure
    AddVectorParam(record, "Other.color", 16, 0, 0, 4);    // no such structure: the buffer, full name
    AddMatrixParam(record, "Lights.world", 0, 0, 0, 4);
    ASSERT_EQ(1u, record.m_VectorParams.size());
    EXPECT_STREQ("color", record.m_VectorParams[0].m_Name.c_str());
    ASSERT_EQ(1u, record.m_ConstantBuffers.size());
    const ConstantBuffer& buffer = record.m_ConstantBuffers[0];
    // Exactly one structure shows that the one added before any buffer was dropped and not kept
    // for the next buffer.
    ASSERT_EQ(1u, buffer.m_StructParams.size());
    ASSERT_EQ(1u, buffer.m_StructParams[0].m_VectorMembers.size());
    // The part before the dot picks the structure and is then removed, so "Lights.color" is stored
    // as "color". Without a matching structure the whole "Other.color" stays the name.
    EXPECT_STREQ("color", buffer.m_StructParams[0].m_VectorMembers[0].m_Name.c_str());
    ASSERT_EQ(1u, buffer.m_StructParams[0].m_MatrixMembers.size());
    ASSERT_EQ(1u, buffer.m_VectorParams.size());
    EXPECT_STREQ("Other.color", buffer.m_VectorParams[0].m_Name.c_str());
}
