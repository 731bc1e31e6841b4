/*
 * Checks how a mapper resolves shader names: which of several shaders with one name wins, how old
 * built-in names lead to current ones, and what happens to entries whose shader is gone. A last
 * case streams the mapper to bytes and back to see when its shader table is stored. The fixture
 * owns a mapper and the shaders made through its helper, and deletes them after each test.
 */
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/Tests/ShaderAssetTestSupport.h"

namespace script_mapper_tests
{
    class ScriptMapperTest : public ::testing::Test
    {
    protected:
        void SetUp() override { mapper = CreateObjectOfType<ScriptMapper>(); }
        void TearDown() override
        {
            DeleteEngineObject(mapper);
            for (Shader* shader : shaders)
                DeleteEngineObject(shader);
        }
        Shader* NewShader(int hideFlags = 0)
        {
            // Recorded in the list so that TearDown deletes it; a test that deletes such a shader
            // itself must also take it out of the list.
            shaders.push_back(CreateObjectOfType<Shader>());
            shaders.back()->SetHideFlags(hideFlags);
            return shaders.back();
        }

        ScriptMapper* mapper = nullptr;
        std::vector<Shader*> shaders;
    };

    // Streams the mapper out with the flags and into a new mapper (whose preload flag is given).
    std::vector<uint8_t> WriteMapper(ScriptMapper& mapper, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, flags);
        mapper.TransferStreamedWrite(transfer);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    int64_t ReadMapper(ScriptMapper& mapper, const std::vector<uint8_t>& bytes, uint32_t flags)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size(), "mapper");
        StreamReadTransfer transfer(reader, flags);
        mapper.TransferStreamedRead(transfer);
        // The end position lets the caller check that the whole stream was consumed.
        return reader.GetPosition();
    }
}
using namespace script_mapper_tests;

TEST_F(ScriptMapperTest, AmongShadersOfOneNameTheLastNotOwnedByTheEngineWins)
{
    struct Case
    {
        int firstFlags, secondFlags;
        int winner;
    };
    // Flags 61 count as owned by the engine, and such a shader never replaces an earlier one: {0,
    // 61} and {61, 61} keep the first, {61, 0} takes the second. 63 contains all bits of 61 and
    // acts the same, while 60 lacks the lowest bit and counts as an ordinary shader, so the second
    // wins.
    for (const Case& c : {Case{0, 0, 1}, Case{61, 0, 1}, Case{0, 61, 0}, Case{61, 61, 0}, Case{0, 63, 0}, Case{0, 60, 1}})
    {
        // The cases reuse one name, so each needs an empty mapper.
        DeleteEngineObject(mapper);
        mapper = CreateObjectOfType<ScriptMapper>();
        Shader* first = NewShader(c.firstFlags);
        Shader* second = NewShader(c.secondFlags);
        mapper->AddShader(first, "Custom/Same");
        mapper->AddShader(second, "Custom/Same");
        EXPECT_EQ(c.winner == 0 ? first : second, mapper->FindShader("Custom/Same")) << c.firstFlags << " " << c.secondFlags;
    }
}

TEST_F(ScriptMapperTest, OldBuiltinNamesFindTheirCurrentShadersAndGoneShadersAreSkipped)
{
    Shader* diffuse = NewShader();
    mapper->AddShader(diffuse, "Legacy Shaders/Diffuse");
    // The old name is accepted with and without its leading space, but case still matters.
    EXPECT_EQ(diffuse, mapper->FindShader(" Diffuse"));
    EXPECT_EQ(diffuse, mapper->FindShader("Diffuse"));
    EXPECT_EQ(nullptr, mapper->FindShader("diffuse"));
    EXPECT_STREQ("Skybox/Cubemap", FindLegacyShaderName("RenderFX/Skybox Cubed"));
    // A name that is already current has no entry in the legacy table.
    EXPECT_EQ(nullptr, FindLegacyShaderName("Legacy Shaders/Diffuse"));

    Shader* gone = NewShader();
    mapper->AddShader(gone, "Custom/Gone");
    DeleteEngineObject(gone);
    // Keeps TearDown from deleting the shader a second time.
    shaders.pop_back();
    ShaderLogCapture log;
    EXPECT_EQ(nullptr, mapper->FindShader("Custom/Gone"));
    // The entry of a deleted shader is passed over silently, without a logged message.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ScriptMapperTest, TheTableIsLeftOutUnlessShadersArePreloaded)
{
    Shader* shader = NewShader();
    mapper->AddShader(shader, "Custom/A");
    mapper->AddShader(shader, "Custom/Again");  // a shader keeps its first name
    EXPECT_EQ(1u, mapper->GetShaderCount());

    const std::vector<uint8_t> full = WriteMapper(*mapper, 0);
    ScriptMapper* back = CreateObjectOfType<ScriptMapper>();
    EXPECT_EQ(int64_t(full.size()), ReadMapper(*back, full, 0));
    EXPECT_EQ(shader, back->FindShader("Custom/A"));
    EXPECT_EQ(nullptr, back->FindShader("Custom/Again"));
    // This mapper isn't the fixture's, so the test deletes it.
    DeleteEngineObject(back);

    const std::vector<uint8_t> boolOnly = WriteMapper(*mapper, kTransferLeaveOutShaderTable);
    // The single byte left is the preload flag; the table is gone.
    EXPECT_EQ(1u, boolOnly.size());
    mapper->SetPreloadShaders(true);
    // Preloading overrides the transfer flag, and the size matches the full stream because the
    // flag takes one byte whether true or false.
    EXPECT_EQ(full.size(), WriteMapper(*mapper, kTransferLeaveOutShaderTable).size());
}
