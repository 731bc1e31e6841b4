/*
 * Pins down the stored form of the serialized shader records: their byte sizes, padding, type
 * tree, and the name table that a pass shares among its subprograms. Records are written to bytes
 * and then either inspected by hand or read back and compared. Older layouts are imitated by small
 * structs that carry the current type names, so a safe read has to match their fields to today's
 * records. The name table cases follow names and keywords from subprograms into indices and back.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/Tests/ShaderAssetTestSupport.h"

namespace
{
    int32_t StoredId(const char* name) { return ShaderPropertyNameToID(name); }

    // Reads a stored string at the position and moves past it and its padding.
    std::string ReadString(const dynamic_array<uint8_t>& bytes, size_t& at)
    {
        // A string is stored as a four-byte length, its characters and padding up to a multiple of
        // four. "<noninit>" has 9 characters, padded to 12, so the position moves on by 16. The
        // position must stand on the length word.
        int32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        std::string text(reinterpret_cast<const char*>(bytes.data()) + at + 4, size_t(length));
        at += 4 + ((size_t(length) + 3) & ~size_t(3));
        return text;
    }

    // The order of the vector names matters to callers, since table indices are given by first
    // use; the order of the keywords doesn't, since they go into a set.
    SerializedSubProgram SubProgramWith(std::initializer_list<const char*> vectors, std::initializer_list<const char*> keywords)
    {
        SerializedSubProgram sub;
        for (const char* name : vectors)
        {
            VectorParameter vector;
            vector.m_Name.assign(name);
            sub.m_VectorParams.push_back(vector);
        }
        for (const char* keyword : keywords)
            sub.m_KeywordSet.Enable(ShaderKeywordMap::Create(keyword));
        return sub;
    }

    SerializedPass PassWith(std::initializer_list<SerializedSubProgram> subPrograms)
    {
        SerializedPass pass;
        // The mask names the vertex stage alone, the one stage filled below.
        pass.m_ProgramMask = 1u << kSerializedStageVertex;
        for (const SerializedSubProgram& sub : subPrograms)
            pass.m_Programs[kSerializedStageVertex].m_SubPrograms.push_back(sub);
        return pass;
    }
}

// Sizes are compared by position, so the expected list must keep the order of the cases.
TEST(SerializedShaderRecords, StreamedSizesFollowTheStoredLayout)
{
    SerializedShaderFloatValue value;
    SerializedShaderRTBlendState blend;
    VectorParameter vector;
    MatrixParameter matrix;
    TextureParameter texture;
    ConstantBuffer buffer;
    BufferBinding binding;
    UAVParameter uav;
    SamplerParameter sampler;
    struct Case { const char* record; size_t size; };
    const Case cases[] = {
        {"float value", WriteStreamedRecord(value).size()}, {"blend state", WriteStreamedRecord(blend).size()},
        {"vector", WriteStreamedRecord(vector).size()}, {"matrix", WriteStreamedRecord(matrix).size()},
        {"texture", WriteStreamedRecord(texture).size()}, {"constant buffer", WriteStreamedRecord(buffer).size()},
        {"buffer binding", WriteStreamedRecord(binding).size()}, {"random-write target", WriteStreamedRecord(uav).size()},
        {"sampler", WriteStreamedRecord(sampler).size()},
    };
    // A float value takes 20 bytes: 4 for the number, then 4 + 9 + 3 for the length, text and
    // padding of "<noninit>". The blend state is seven times that, 140. The texture record has 14
    // bytes of fields and is padded to 16.
    const size_t expected[] = {20, 140, 16, 16, 16, 20, 8, 12, 8};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
        EXPECT_EQ(expected[i], cases[i].size) << cases[i].record;

    ParserBindChannels channels;
    channels.m_Channels.push_back(ShaderBindChannel{0, 13});
    channels.m_Channels.push_back(ShaderBindChannel{1, 14});
    channels.m_Channels.push_back(ShaderBindChannel{4, 15});
    // Has one bit for each source added above: bits 0, 1 and 4 give 1 + 2 + 16, which is 0x13.
    channels.m_SourceMap = 0x13;
    const dynamic_array<uint8_t> bytes = WriteStreamedRecord(channels);
    ASSERT_EQ(16u, bytes.size());  // count 4, six bytes, two of padding, then the source map
    int32_t sourceMap = 0;
    std::memcpy(&sourceMap, bytes.data() + 12, 4);
    EXPECT_EQ(0x13, sourceMap);
    // The channels end at byte 10 (4 + 6), and the two bytes up to the source map are written as
    // zeros.
    EXPECT_EQ(0, bytes[10]);
    EXPECT_EQ(0, bytes[11]);
}

TEST(SerializedShaderRecords, FloatValuesKeepTheirPropertyOrNone)
{
    SerializedShaderFloatValue constant(3.0f);
    dynamic_array<uint8_t> bytes = WriteStreamedRecord(constant);
    // Steps over the four-byte number to reach the stored name.
    size_t at = 4;
    EXPECT_EQ("<noninit>", ReadString(bytes, at));
    SerializedShaderFloatValue back;
    // An arbitrary handle that shows whether reading touches the field.
    back.name = 77;
    ReadStreamedRecord(back, bytes);
    EXPECT_EQ(3.0f, back.val);
    EXPECT_EQ(77, back.name);  // "<noninit>" leaves the handle alone
    // With the handle back at -1 the record is written as "<noninit>" again and has the same size.
    back.name = -1;
    EXPECT_EQ(bytes.size(), WriteStreamedRecord(back).size());

    SerializedShaderFloatValue named(1.0f);
    // The handle is stored as its property name and looked up again on reading, so the stream
    // doesn't depend on the handle's number.
    named.name = StoredId("_ZWrite");
    bytes = WriteStreamedRecord(named);
    SerializedShaderFloatValue namedBack;
    ReadStreamedRecord(namedBack, bytes);
    EXPECT_EQ(StoredId("_ZWrite"), namedBack.name);
}

namespace
{
    // Lays out one map entry as two strings. An array of these streams like the tag map but can
    // hold the same key twice, which a map can't.
    struct Pair
    {
        core::string first, second;
        static const char* GetTypeString() { return "pair"; }
        template<class T> void Transfer(T& t) { t.Transfer(first, "first"); t.Transfer(second, "second"); }
    };
}

TEST(SerializedShaderRecords, TagMapsAreWrittenInNameOrderAndKeepTheFirstOfARepeatedName)
{
    SerializedTagMap map;
    map.tags[ShaderTagRegistry::GetID("zeta")] = ShaderTagRegistry::GetID("1");
    map.tags[ShaderTagRegistry::GetID("Alpha")] = ShaderTagRegistry::GetID("2");
    map.tags[kShaderTagQueue] = ShaderTagRegistry::GetID("Geometry");
    const dynamic_array<uint8_t> bytes = WriteStreamedRecord(map);
    // Skips the entry count.
    size_t at = 4;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
    {
        names.push_back(ReadString(bytes, at));
        // The value is read just to move on to the next name.
        ReadString(bytes, at);
    }
    // The order follows character codes, so capitals come before small letters, and neither the
    // insertion order nor the tag IDs matter. The queue tag is stored under the name "QUEUE".
    EXPECT_EQ((std::vector<std::string>{"Alpha", "QUEUE", "zeta"}), names);

    // Two stored entries of one name: the first value stays.
    dynamic_array<Pair> pairs(kMemTempAlloc);
    pairs.push_back(Pair{core::string("RenderType"), core::string("Opaque")});
    pairs.push_back(Pair{core::string("RenderType"), core::string("Transparent")});
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    {
        MemoryStreamWriter writer(stored);
        StreamWriteTransfer transfer(writer);
        transfer.Transfer(pairs, "tags");
    }
    SerializedTagMap read;
    ReadStreamedRecord(read, stored);
    ASSERT_EQ(1u, read.tags.size());
    // "Transparent" came second under the same key and is dropped.
    EXPECT_EQ(ShaderTagRegistry::GetID("Opaque"), read.tags[kShaderTagRenderType]);
}

TEST(SerializedShaderRecords, TheShadersTypeTreeFollowsTheStoredLayout)
{
    Shader* shader = CreateObjectOfType<Shader>();
    TypeTree tree;
    GenerateTypeTree(*shader, tree, 0);
    // The tree is read after the shader is gone, so it can't rely on the object it was generated
    // from.
    DeleteEngineObject(shader);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Shader", root.Type());

    // A size of -1 stands for a node whose length depends on its content. Sizes are those of the
    // fields without trailing padding, so TextureParameter counts 14 here although its record
    // streams as 16 bytes. The version is 1 except for records whose layout has changed.
    struct Case { const char* path; const char* type; int32_t size; uint32_t alignFlags; int version; };
    const Case cases[] = {
        {"m_Name", "string", -1, 0x8000, 1},
        {"m_ParsedForm", "SerializedShader", -1, 0x8000, 1},
        {"platforms", "vector", -1, 0x8000, 1},
        {"platforms.Array", "Array", -1, 0x4000, 1},
        {"platforms.Array.data", "unsigned int", 4, 0, 1},
        {"compressedBlob.Array.data", "UInt8", 1, 0, 1},
        {"m_Dependencies.Array.data", "PPtr<Shader>", 12, 0, 1},
        {"m_NonModifiableTextures", "map", -1, 0x8000, 1},
        {"m_NonModifiableTextures.Array", "Array", -1, 0x8000, 1},
        {"m_NonModifiableTextures.Array.data.second", "PPtr<Texture>", 12, 0, 1},
        {"m_ShaderIsBaked", "bool", 1, 0x4000, 1},
        {"m_ParsedForm.m_PropInfo.m_Props.Array.data.m_DefValue[0]", "float", 4, 0, 1},
        {"m_ParsedForm.m_PropInfo.m_Props.Array.data.m_DefTexture.m_TexDim", "int", 4, 0, 1},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data", "SerializedPass", -1, 0x8000, 1},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data.m_State", "SerializedShaderState", -1, 0x8000, 2},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data.m_State.rtBlend7.colMask.val", "float", 4, 0, 1},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data.m_NameIndices", "map", -1, 0x8000, 1},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data.progVertex.m_SubPrograms.Array.data", "SerializedSubProgram", -1, 0x8000, 2},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data.progVertex.m_SubPrograms.Array.data.m_GpuProgramType", "SInt8", 1, 0x4000, 1},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data.progVertex.m_SubPrograms.Array.data.m_TextureParams.Array.data", "TextureParameter", 14, 0x8000, 1},
        {"m_ParsedForm.m_SubShaders.Array.data.m_Tags.tags", "map", -1, 0x8000, 1},
        {"m_ParsedForm.m_SubShaders.Array.data.m_LOD", "int", 4, 0, 1},
        {"m_ParsedForm.m_DisableNoSubshadersMessage", "bool", 1, 0x4000, 1},
    };
    for (const Case& c : cases)
    {
        const TypeTreeIterator node = root.FindChild(c.path);
        // A missing node has nothing to compare, so the test stops here and prints the path.
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(c.type, node.Type()) << c.path;
        EXPECT_EQ(c.size, node.GetNode().m_ByteSize) << c.path;
        // Just these two bits are compared, so other meta flags may change without failing the
        // table. In the table platforms.Array carries 0x4000, while platforms, which contains it,
        // carries 0x8000.
        EXPECT_EQ(c.alignFlags, node.GetNode().m_MetaFlag & 0xC000u) << c.path;
        EXPECT_EQ(c.version, node.GetNode().m_Version) << c.path;
    }
    // Compares the whole flag word, unlike the masked check above.
    EXPECT_EQ(0x800001u, root.FindChild("m_Dependencies.Array.data.m_FileID").GetNode().m_MetaFlag);
    EXPECT_EQ(1u, root.FindChild("m_Name.Array").GetNode().m_MetaFlag & 1u);
}

namespace
{
    // Older stored layouts, written under the current records' type names.
    struct StateVersion1
    {
        core::string m_Name;
        SerializedShaderRTBlendState blend;
        SerializedShaderFloatValue zTest{7.0f};
        static const char* GetTypeString() { return "SerializedShaderState"; }
        template<class T> void Transfer(T& transfer)
        {
            // The current state is version 2, as the type tree test shows, so the reader can tell
            // this layout apart.
            transfer.SetVersion(1);
            transfer.Transfer(m_Name, "m_Name");
            // Calling the record's own Transfer puts the blend fields directly among the state's
            // fields, without a node of their own. The reader has to gather them into the first
            // render target.
            blend.Transfer(transfer);
            transfer.Transfer(zTest, "zTest");
        }
    };

    struct SubShaderWithoutTags
    {
        dynamic_array<SerializedPass> m_Passes;
        int32_t m_LOD = 300;
        static const char* GetTypeString() { return "SerializedSubShader"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.Transfer(m_Passes, "m_Passes");
            // The current record aligns nothing by itself here; this call keeps the LOD on a
            // four-byte boundary after the array.
            transfer.Align();
            transfer.Transfer(m_LOD, "m_LOD");
        }
    };

    struct PropertyWithoutAttributes
    {
        core::string m_Name{"_MainTex"};
        int32_t m_Type = 4;
        SerializedTextureProperty m_DefTexture;
        static const char* GetTypeString() { return "SerializedProperty"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_Type, "m_Type");
            transfer.Transfer(m_DefTexture, "m_DefTexture");
        }
    };

    struct SubProgramWithoutRequirements
    {
        uint32_t m_BlobIndex = 5;
        int8_t m_GpuProgramType = 4;
        static const char* GetTypeString() { return "SerializedSubProgram"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.Transfer(m_BlobIndex, "m_BlobIndex");
            transfer.Transfer(m_GpuProgramType, "m_GpuProgramType");
            // The one-byte program type ends at offset 5; aligning pads the record to 8.
            transfer.Align();
        }
    };

    struct ShaderWithoutMessageFlag
    {
        SerializedProperties m_PropInfo;
        core::string m_Name{"Old/Shader"};
        static const char* GetTypeString() { return "SerializedShader"; }
        template<class T> void Transfer(T& transfer)
        {
            transfer.Transfer(m_PropInfo, "m_PropInfo");
            transfer.Align();
            transfer.Transfer(m_Name, "m_Name");
        }
    };
}

TEST(SerializedShaderRecords, SafeReadsOfOlderLayoutsKeepTheDefaultsOfMissingFields)
{
    StateVersion1 old;
    old.m_Name.assign("OldPass");
    old.blend.srcBlend.val = 5.0f;
    old.blend.destBlend.val = 10.0f;
    old.blend.colMask.name = StoredId("_ColorMask");
    SerializedShaderState state;
    // Set to true first, so that the false expected below proves that reading the old version
    // resets it.
    state.rtSeparateBlend = true;
    SafeReadAs(old, state);
    EXPECT_STREQ("OldPass", state.m_Name.c_str());
    EXPECT_EQ(5.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, state.rtBlend[0].destBlend.val);
    // A property bound in the old single blend state survives along with the plain numbers.
    EXPECT_EQ(StoredId("_ColorMask"), state.rtBlend[0].colMask.name);
    EXPECT_FALSE(state.rtSeparateBlend);
    // Targets the old layout didn't know keep their defaults, a source factor of 1 and a color
    // mask of 15.
    EXPECT_EQ(1.0f, state.rtBlend[1].srcBlend.val);
    EXPECT_EQ(15.0f, state.rtBlend[1].colMask.val);
    EXPECT_EQ(7.0f, state.zTest.val);

    SubShaderWithoutTags oldSubShader;
    SerializedSubShader subShader;
    SafeReadAs(oldSubShader, subShader);
    // The LOD is matched by field name and arrives although the tags are absent from the stream.
    EXPECT_EQ(300, subShader.m_LOD);
    EXPECT_TRUE(subShader.m_Tags.tags.empty());

    PropertyWithoutAttributes oldProperty;
    // Chosen to be recognizable, so the nested texture record is seen to be read too.
    oldProperty.m_DefTexture.m_TexDim = 4;
    SerializedProperty property;
    SafeReadAs(oldProperty, property);
    EXPECT_STREQ("_MainTex", property.m_Name.c_str());
    EXPECT_EQ(4, property.m_Type);
    EXPECT_EQ(4, property.m_DefTexture.m_TexDim);
    EXPECT_TRUE(property.m_Attributes.empty());

    SubProgramWithoutRequirements oldSub;
    SerializedSubProgram sub;
    SafeReadAs(oldSub, sub);
    EXPECT_EQ(5u, sub.m_BlobIndex);
    EXPECT_EQ(4, sub.m_GpuProgramType);
    // Absent from the old layout, so the value the record was constructed with remains.
    EXPECT_EQ(0, sub.m_ShaderRequirements);

    ShaderWithoutMessageFlag oldShader;
    SerializedShader shader;
    SafeReadAs(oldShader, shader);
    EXPECT_STREQ("Old/Shader", shader.m_Name.c_str());
    EXPECT_FALSE(shader.m_DisableNoSubshadersMessage);
}

TEST(SerializedPassNameTable, NamesAndKeywordsShareOneTableInOrderOfFirstUse)
{
    SerializedPass pass = PassWith({SubProgramWith({"_Color", "_Tint"}, {"FOG_LINEAR", "SHADOWS_SOFT"}),
                                    SubProgramWith({"_Glow", "_Color"}, {})});
    // An entry nothing refers to, which the rebuild must clear out instead of numbering after it.
    pass.m_NameIndices.emplace(core::string("_Stale"), 9);
    RebuildPassNameTable(pass);

    const auto& subs = pass.m_Programs[kSerializedStageVertex].m_SubPrograms;
    // Each subprogram gives its parameter names before its keywords: _Color 0, _Tint 1,
    // SHADOWS_SOFT 2, FOG_LINEAR 3. The second subprogram then adds _Glow as 4 and reuses 0 for
    // _Color, which makes five entries in all.
    EXPECT_EQ(0, subs[0].m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(1, subs[0].m_VectorParams[1].m_NameIndex);
    EXPECT_EQ(subs[0].m_VectorParams[0].m_NameIndex, subs[1].m_VectorParams[1].m_NameIndex);
    // Keywords in the order of their global indices: SHADOWS_SOFT (8) before FOG_LINEAR (17).
    ASSERT_EQ(2u, subs[0].m_KeywordIndices.size());
    // The helper enabled FOG_LINEAR first, yet SHADOWS_SOFT gets the lower index because the set
    // is walked by global index.
    EXPECT_EQ(2, subs[0].m_KeywordIndices[0]);
    EXPECT_EQ(3, subs[0].m_KeywordIndices[1]);
    EXPECT_EQ(2, pass.m_NameIndices[core::string("SHADOWS_SOFT")]);
    EXPECT_EQ(4, pass.m_NameIndices[core::string("_Glow")]);
    EXPECT_EQ(5u, pass.m_NameIndices.size());
    EXPECT_EQ(0u, pass.m_NameIndices.count(core::string("_Stale")));
}

TEST(SerializedPassNameTable, WriteThenReadKeepsNamesAndKeywordSets)
{
    // The second subprogram also gets a texture, a constant buffer and a member inside that
    // buffer, so that names at both nesting levels pass through the table.
    SerializedPass pass = PassWith({SubProgramWith({"_Color"}, {"SHADOWS_SOFT", "FOG_LINEAR"}), SubProgramWith({"_Glow"}, {"MY_OWN_KEYWORD"})});
    TextureParameter texture;
    texture.m_Name.assign("_MainTex");
    pass.m_Programs[kSerializedStageVertex].m_SubPrograms[1].m_TextureParams.push_back(texture);
    ConstantBuffer buffer;
    buffer.m_Name.assign("Globals");
    VectorParameter member;
    member.m_Name.assign("_Member");
    buffer.m_VectorParams.push_back(member);
    pass.m_Programs[kSerializedStageVertex].m_SubPrograms[1].m_ConstantBuffers.push_back(buffer);
    pass.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::GetID("Deferred");

    // No rebuild is called before this: writing fills the pass's name table itself, which is why
    // the tables can be compared below.
    const dynamic_array<uint8_t> bytes = WriteStreamedRecord(pass);
    SerializedPass back;
    // Equal numbers mean that the reader consumed exactly what was written.
    EXPECT_EQ(int64_t(bytes.size()), ReadStreamedRecord(back, bytes));
    const auto& subs = back.m_Programs[kSerializedStageVertex].m_SubPrograms;
    ASSERT_EQ(2u, subs.size());
    EXPECT_STREQ("_Color", subs[0].m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("_Glow", subs[1].m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("_MainTex", subs[1].m_TextureParams[0].m_Name.c_str());
    EXPECT_STREQ("Globals", subs[1].m_ConstantBuffers[0].m_Name.c_str());
    EXPECT_STREQ("_Member", subs[1].m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str());
    // The sets come back through the table: stored index to keyword name, then name to global
    // index.
    EXPECT_TRUE(subs[0].m_KeywordSet == pass.m_Programs[kSerializedStageVertex].m_SubPrograms[0].m_KeywordSet);
    EXPECT_TRUE(subs[1].m_KeywordSet == pass.m_Programs[kSerializedStageVertex].m_SubPrograms[1].m_KeywordSet);
    EXPECT_EQ(pass.m_NameIndices, back.m_NameIndices);
    EXPECT_EQ(kPassDeferred, GetPassTypeFromTags(back.m_Tags.tags));

    // Indices the table lacks change nothing.
    SerializedPass unresolved = PassWith({SubProgramWith({"_Kept"}, {})});
    // The table of this pass is empty, so neither 40 nor 41 can be found in it. The parameter
    // keeps the name it had, and the keyword set stays empty.
    unresolved.m_Programs[kSerializedStageVertex].m_SubPrograms[0].m_VectorParams[0].m_NameIndex = 40;
    unresolved.m_Programs[kSerializedStageVertex].m_SubPrograms[0].m_KeywordIndices.push_back(41);
    ResolvePassNameTable(unresolved);
    EXPECT_STREQ("_Kept", unresolved.m_Programs[kSerializedStageVertex].m_SubPrograms[0].m_VectorParams[0].m_Name.c_str());
    EXPECT_TRUE(unresolved.m_Programs[kSerializedStageVertex].m_SubPrograms[0].m_KeywordSet.IsEmpty());
}

// A map can't be given a repeated key, so the test writes the table by hand and splices it in
// front of an otherwise ordinary record.
TEST(SerializedPassNameTable, ARepeatedStoredKeyKeepsItsFirstIndex)
{
    SerializedPass empty;
    dynamic_array<uint8_t> bytes = WriteStreamedRecord(empty);
    // Replace the empty table (its count, the first word) by two entries of one name.
    dynamic_array<uint8_t> table(kMemTempAlloc);
    {
        MemoryStreamWriter writer(table);
        StreamWriteTransfer transfer(writer);
        // Follows the stored form of a map: a count, then key and value for each entry.
        int32_t count = 2;
        transfer.Transfer(count, "size");
        for (int32_t index : {5, 7})
        {
            core::string name("_Twice");
            transfer.Transfer(name, "first");
            transfer.Transfer(index, "second");
        }
    }
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(table.begin(), table.end());
    // Drops the four-byte zero count of the empty table and appends the rest. Each entry takes 4 +
    // 6 + 2 bytes for the name and 4 for the index, so the new table has 4 + 2 * 16 = 36 bytes.
    // That is a multiple of four, so the padding in the remaining record still falls where the
    // reader expects it.
    stored.insert(stored.end(), bytes.begin() + 4, bytes.end());
    SerializedPass back;
    ReadStreamedRecord(back, stored);
    ASSERT_EQ(1u, back.m_NameIndices.size());
    // The second entry, with index 7, is read past and ignored.
    EXPECT_EQ(5, back.m_NameIndices[core::string("_Twice")]);
}
