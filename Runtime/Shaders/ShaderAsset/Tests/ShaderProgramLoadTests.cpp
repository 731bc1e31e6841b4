/*
 * Turns serialized sub-program records into sub-programs and checks which are refused, what
 * reaches the parameter table and what is logged. A record is either built by hand, with its
 * parameters added one by one, or points by index into program data placed straight into the
 * shader's decompressed blob. Every load goes through the fixture, whose shader supplies the name
 * and blob and whose set-up fixes the device limits that decide the outcome. Log captures tell a
 * silent refusal from a reported one.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderBlobEntry.h"
#include "Runtime/Shaders/ShaderAsset/ShaderProgramLoad.h"
#include "Runtime/Shaders/ShaderAsset/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace shader_program_load_tests
{
    class ShaderProgramLoadTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The capabilities are global, so the three values changed below are kept and put back
            // in TearDown; otherwise later tests would run with this fixture's limits.
            savedCaps = GetGraphicsCaps().features;
            savedTier = GetGraphicsCaps().activeTier;
            savedShaderCaps = GetGraphicsCaps().shaderCaps;
            GetGraphicsCaps().activeTier = 2;
            // Bits 0 and 2 are set and bit 1 is not, which is what the requirement cases 0x4 and
            // 0x2 rely on.
            GetGraphicsCaps().shaderCaps = 0x5;
            GetGraphicsCaps().features.maxTextureUnits = 32;
            GetGraphicsCaps().features.maxRandomWriteTargets = 8;
            RegisterBuiltinShaderKeywords();
            InitializeShaderPropertyNames();
            CreateLoggedOnceMessages();
            shader = CreateObjectOfType<Shader>();
            shader->SetName("Test/Load");
        }
        void TearDown() override
        {
            DeleteEngineObject(shader);
            DestroyLoggedOnceMessages();
            GetGraphicsCaps().features = savedCaps;
            GetGraphicsCaps().activeTier = savedTier;
            GetGraphicsCaps().shaderCaps = savedShaderCaps;
        }
        // The caller owns the sub-program and destroys it; a refused record gives null. The
        // property ids that a load uses are gathered in the fixture's vector.
        Prism::SubProgram* Load(const SerializedSubProgram& record) { return LoadGpuProgramFromShaderBlob(record, &used, *shader); }

        Shader* shader = nullptr;
        std::vector<int32_t> used;
        GraphicsFeatureCaps savedCaps;
        int32_t savedTier = 2;
        uint32_t savedShaderCaps = 1;
    };

    // Reduces a load to yes or no and frees its result, so a table of cases leaves nothing behind.
    // The destroy call is made for a refused load too, with null.
    bool Loads(Prism::SubProgram* sub)
    {
        Prism::DestroySubProgramObject(sub);
        return sub != nullptr;
    }
}
using namespace shader_program_load_tests;

TEST_F(ShaderProgramLoadTest, VariantsOfAnotherTierOrMissingCapabilitiesDoNotExist)
{
    struct Case
    {
        int32_t tier;
        int32_t requirements;
        bool exists;
    };
    ShaderLogCapture log;
    // With the active tier at 2, records of tiers 1 and -1 are turned down and those of 2, 3 and 7
    // exist. For requirements, 0x4 lies within the capabilities 0x5 and 0x2 does not, so the last
    // case fails although its tier is fine.
    for (const Case& c : {Case{1, 0, false}, Case{2, 0, true}, Case{3, 0, true}, Case{7, 0, true}, Case{-1, 0, false}, Case{3, 0x4, true},
                          Case{3, 0x2, false}})
    {
        SerializedSubProgram record;
        record.m_ShaderHardwareTier = c.tier;
        record.m_ShaderRequirements = c.requirements;
        EXPECT_EQ(c.exists, Loads(Load(record))) << c.tier << " " << c.requirements;
    }
    // Passing over a variant that does not fit the device is normal selection, so nothing may be
    // logged for it.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ShaderProgramLoadTest, ParametersReachTheDeviceTable)
{
    SerializedSubProgram record;
    AddVectorParam(record, "_Color", 0, 0, 0, 4);
    AddConstantBuffer(record, "Lights", 20);
    AddStructParam(record, "Lights", 0, 2, 16);
    AddVectorParam(record, "Lights.color", 0, 0, 0, 4);
    AddConstantBuffer(record, "VeltoInstancingX", 0);
    AddConstantBuffer(record, "Aligned", 16);
    AddConstantBufferBinding(record, "Aligned", 3);
    // Both channels bind to the same target, 13. The later binding takes texture coordinate 0 and
    // channel 4 is left at -1, but both channels stay required: 1 << 4 | 1 << 5 = 0x30.
    AddChannelBinding(record, 4, 13);
    AddChannelBinding(record, 5, 13);
    AddSampler(record, 0x77, 2);
    Prism::SubProgram* sub = Load(record);
    ASSERT_NE(nullptr, sub);
    const GpuProgramParameters& table = sub->GetParameters();
    ASSERT_EQ(3u, table.m_ConstantBuffers.size());
    // The 20 bytes declared become 32, which is the next multiple of 16 and also the room taken by
    // two structs of 16 bytes. The buffer declared with 16 keeps its size.
    EXPECT_EQ(32u, table.m_ConstantBuffers[0].size);
    // No binding was added for this buffer, and -1 says so; the third buffer gets its index 3 from
    // the binding of the same name.
    EXPECT_EQ(-1, table.m_ConstantBuffers[0].bindIndex);
    ASSERT_EQ(1u, table.m_ConstantBuffers[0].structs.size());
    EXPECT_EQ(ShaderPropertyNameToID("Lights"), table.m_ConstantBuffers[0].structs[0].nameID);
    EXPECT_EQ(0u, table.m_ConstantBuffers[1].size);
    EXPECT_EQ(uint32_t(GpuProgramParameters::kConstantBufferInstancing), table.m_ConstantBuffers[1].kind);
    EXPECT_EQ(16u, table.m_ConstantBuffers[2].size);
    EXPECT_EQ(3, table.m_ConstantBuffers[2].bindIndex);
    ASSERT_EQ(1u, table.m_Samplers.size());
    // A sampler is packed into 64 bits, with its first value in the upper half and its second in
    // the lower. The shift binds tighter than the or, so no brackets are needed.
    EXPECT_EQ(uint64_t(0x77) << 32 | 2, table.m_Samplers[0]);
    EXPECT_EQ(0, sub->m_TexcoordForChannel[5]);
    EXPECT_EQ(-1, sub->m_TexcoordForChannel[4]);
    EXPECT_EQ(0x30, sub->m_RequiredChannels);
    EXPECT_NE(used.end(), std::find(used.begin(), used.end(), ShaderPropertyNameToID("_Color")));
    Prism::DestroySubProgramObject(sub);
}

TEST_F(ShaderProgramLoadTest, MoreTexturesThanTheDeviceHasAreRefused)
{
    ShaderLogCapture log;
    // The limit itself is still allowed: 32 textures load and 33 do not. One capture spans both
    // counts, so the single message expected below also shows that the first load was silent.
    for (int count : {32, 33})
    {
        SerializedSubProgram record;
        for (int i = 0; i < count; ++i)
            AddTextureParam(record, ("_Tex" + std::to_string(i)).c_str(), i, i, false, 2);
        EXPECT_EQ(count == 32, Loads(Load(record))) << count;
    }
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Shader 'Test/Load' uses 33 texture parameters, more than the 32 supported by the current graphics device.", log.Messages()[0]);
}

TEST_F(ShaderProgramLoadTest, BlobEntriesAreParsedAndMissingOnesReported)
{
    const contentbuilder::ShaderAssetDescription description = contentbuilder::MakeSampleShaderDescription();
    const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
    // The blob is stored already decompressed, so these loads do not depend on the shader's
    // streamed read.
    shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
    SelectRenderer(11);
    ShaderLogCapture log;
    SerializedSubProgram fromBlob;
    fromBlob.m_BlobIndex = 0;
    Prism::SubProgram* sub = Load(fromBlob);
    ASSERT_NE(nullptr, sub);
    EXPECT_TRUE(sub->HasCode());
    EXPECT_EQ(int(contentbuilder::kShaderBlobProgramType), sub->GetProgramType());
    Prism::DestroySubProgramObject(sub);
    EXPECT_TRUE(log.Messages().empty());

    SerializedSubProgram missing;
    // An index with no entry in the blob is reported but does not refuse the load, so callers must
    // be ready for a sub-program that has no code.
    missing.m_BlobIndex = 40;
    sub = Load(missing);
    ASSERT_NE(nullptr, sub);  // made from the record itself, without code
    EXPECT_FALSE(sub->HasCode());
    Prism::DestroySubProgramObject(sub);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Failed to find expected binary shader data in 'Test/Load'.", log.Messages()[0]);
}

TEST_F(ShaderProgramLoadTest, AParameterLargerThanItsProgramDataIsRefused)
{
    const contentbuilder::ShaderAssetDescription description = contentbuilder::MakeSampleShaderDescription();
    const std::vector<uint8_t> good = contentbuilder::BuildShaderProgramBlob(description);
    // The stored "_Color" parameter: its name (length, bytes, padding), then type, rows, columns,
    // matrix flag, array size and location.
    const uint8_t named[] = {6, 0, 0, 0, '_', 'C', 'o', 'l', 'o', 'r'};
    // The length is part of the pattern, so a longer name that merely starts with the same letters
    // cannot match.
    const auto found = std::search(good.begin(), good.end(), std::begin(named), std::end(named));
    ASSERT_NE(good.end(), found);
    // Skips 4 bytes of length, the 6 name bytes padded to 8, and the type, rows, columns and
    // matrix flag at 4 bytes each, which makes 28 from the start of the match.
    const size_t arraySizeAt = size_t(found - good.begin()) + 4 + 8 + 16;
    SelectRenderer(11);

    struct Case
    {
        uint32_t arraySize;
        bool loads;
    };
    // 16 bytes times 0x10000000 or 0x40000000 does not fit 32 bits; -1 is no size; 5000 vectors take
    // more than the program data and any device's constant buffer.
    for (const Case& c : {Case{4, true}, Case{0x10000000u, false}, Case{0x40000000u, false}, Case{0xFFFFFFFFu, false}, Case{5000, false}})
    {
        // Each case patches a fresh copy, so only the array size differs from data that loads. Cut
        // to 32 bits, both 16 * 0x10000000 and 16 * 0x40000000 would be 0 and look small enough,
        // so the check has to hold for the full product.
        std::vector<uint8_t> blob = good;
        std::memcpy(&blob[arraySizeAt], &c.arraySize, 4);
        shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        ShaderLogCapture log;
        SerializedSubProgram fromBlob;
        fromBlob.m_BlobIndex = 0;
        EXPECT_EQ(c.loads, Loads(Load(fromBlob))) << c.arraySize;
        if (c.loads)
        {
            EXPECT_TRUE(log.Messages().empty()) << c.arraySize;
            continue;
        }
        ASSERT_EQ(1u, log.Messages().size()) << c.arraySize;
        const std::string& message = log.Messages()[0];
        EXPECT_NE(std::string::npos, message.find("Shader 'Test/Load' in file '<no file>'")) << message;
        // The message prints the size as a signed number, so 0xFFFFFFFF is looked for as -1.
        EXPECT_NE(std::string::npos, message.find("vector parameter '_Color' has m_ArraySize " + std::to_string(int32_t(c.arraySize)))) << message;
        EXPECT_NE(std::string::npos, message.find("the program is not loaded")) << message;
    }
}

TEST_F(ShaderProgramLoadTest, AConstantBufferOrStructLargerThanItsProgramDataIsRefused)
{
    struct Case
    {
        int32_t bufferSize, structArraySize, structSize;
        const char* field;
    };
    // Each row has one field out of range, and the message must name that field. In the last two
    // rows the product is the problem: 0x08000000 * 16 and 2 * 0x40000000 are both 2147483648, one
    // more than an int32 can hold.
    const Case cases[] = {
        {0x7FFFFFF0, 1, 16, "constant buffer 'Lights' has m_Size 2147483632"},
        {-16, 1, 16, "constant buffer 'Lights' has m_Size -16"},
        {64, 0x08000000, 16, "struct parameter 'Lights' has m_ArraySize 134217728"},
        {64, 2, 0x40000000, "struct parameter 'Lights' has m_StructSize 1073741824"},
    };
    for (const Case& c : cases)
    {
        SerializedSubProgram record;
        AddConstantBuffer(record, "Lights", c.bufferSize);
        AddStructParam(record, "Lights", 0, c.structArraySize, c.structSize);
        AddVectorParam(record, "Lights.color", 0, 0, 0, 4);
        ShaderLogCapture log;
        EXPECT_FALSE(Loads(Load(record))) << c.field;
        // Exactly one message is expected, so a load stops at the first bad field and does not
        // report the same record twice.
        ASSERT_EQ(1u, log.Messages().size()) << c.field;
        EXPECT_NE(std::string::npos, log.Messages()[0].find(c.field)) << log.Messages()[0];
    }
}
