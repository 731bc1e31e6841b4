/*
 * Exercises the path of shader parameters from property sheets to the device: values and textures
 * are looked up, values are written into a word stream, and texture blocks are read from one and
 * bound. The fixture supplies a draw's own sheet, a global sheet and a recording device, joined by
 * one lookup context that a test may alter before calling in. Parameter sets are built with the
 * Add calls and closed with FinishParameters before their counts, size or stream are read. The
 * expected words are spelled out by hand, so a change of stream format touches the writers, the
 * size calculation and these numbers together.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    int32_t Name(const char* name) { return ShaderPropertyNameToID(name); }
    // The id carries the requested dimension, so a check for 900 + kTexDim2D proves both that the
    // default was used and that the right dimension was asked for.
    int32_t ParameterDefaultTexture(int dimension, int) { return 900 + dimension; }

    // GoogleTest builds a new fixture object for each test, so the sheets, device and context
    // start fresh. The name registry and the service record are process-wide, which is why SetUp
    // and TearDown deal with them.
    class GpuProgramParametersTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Parameter names are turned into IDs throughout these tests, so the registry has to
            // exist first. An earlier test may already have created it, hence the check.
            if (!IsShaderPropertyNameRegistryCreated())
                InitializeShaderPropertyNames();
            InitBuiltinShaderParamNames();
            // The installed record is copied and one entry replaced, which keeps the other
            // services as they were.
            GfxDeviceServices services = GetGfxDeviceServices();
            services.getDefaultTextureID = &ParameterDefaultTexture;
            InstallGfxDeviceServices(services);
            // The context holds addresses of fixture members, so what a test later stores in a
            // sheet or in the device's built-in values is seen by the lookups. The first sheet is
            // the draw's own, the second the global one.
            context.first = &local;
            context.second = &global;
            context.builtins = &device.GetBuiltinParamValues();
        }
        void TearDown() override { ResetGfxDeviceServices(); }

        TestGfxDevice device{kGfxRendererOpenGLES3x};
        ShaderPropertySheet local{kMemShader};
        ShaderPropertySheet global{kMemShader};
        ParameterLookupContext context;
    };

    std::vector<int32_t> Words(const GpuProgramValueStream& stream)
    {
        // Bytes short of a whole word are dropped by the division, so a test that depends on the
        // exact length checks the stream's size itself.
        std::vector<int32_t> words(stream.size() / 4);
        std::memcpy(words.data(), stream.data(), words.size() * 4);
        return words;
    }
}

TEST_F(GpuProgramParametersTest, LookupsRecordPatchesForValuesNotFromTheDrawsSheet)
{
    const Vector4f three[3] = {Vector4f(1, 0, 0, 0), Vector4f(2, 0, 0, 0), Vector4f(3, 0, 0, 0)};
    // Stored in the global sheet alone, so the value does not come from the draw's sheet, which is
    // the condition for recording a patch.
    global.SetArray(Name("_Colors"), kShaderPropertyVector, three, 3);
    ParameterPatchLists patches;
    context.patches = &patches;
    context.basePosition = 1000;

    // Declares eight elements where the sheet holds three, so that the copied and the declared
    // counts can be told apart.
    GpuProgramParameters::ValueParameter vectorArray = {Name("_Colors"), 0, 8, 0, 1, 4, 0};
    ValueLookupOut out;
    const ShaderPropertyLookupResult found = LookupVector(&local, &global, vectorArray.nameID, device.GetBuiltinParamValues());
    // The 1 is the vector kind and also picks the patch list; 24 is the offset within the stream.
    // The recorded position adds the base: 1000 + 24 = 1024.
    ASSERT_TRUE(LookupValueParameter(context, out, 1, vectorArray, found, 24));
    EXPECT_EQ(3, out.copyCount);
    EXPECT_EQ(8, out.declaredCount);
    ASSERT_EQ(1u, patches.values[1].size());
    EXPECT_EQ(1024u, patches.values[1][0].position);
    EXPECT_EQ(3, patches.values[1][0].available);
    EXPECT_EQ(8, patches.values[1][0].declared);
    // The total takes the declared 8 and not the 3 available, so it covers the whole room the
    // parameter has.
    EXPECT_EQ(8u, patches.valueTotals[1]);

    // From the draw's own sheet: no patch.
    local.SetFloat(Name("_Own"), 0, 2.0f);
    GpuProgramParameters::ValueParameter own = {Name("_Own"), 0, 0, 0, 1, 1, 0};
    (void)LookupValueParameter(context, out, 0, own, LookupFloat(&local, &global, own.nameID, device.GetBuiltinParamValues()), 0);
    EXPECT_TRUE(patches.values[0].empty());

    // A texture found nowhere: the default, the flag, no patch; a built-in one: a patch named by its index.
    GpuProgramParameters::TextureParameter missing = {Name("_Missing"), 3, -1, false, kTexDim2D};
    GfxTextureBinding binding;
    ASSERT_TRUE(LookupTextureParameter(context, binding, missing, 0));
    EXPECT_EQ(900u + kTexDim2D, binding.texture.id);
    // The lookup returns true even for a missing texture, so a caller learns that the default was
    // used from this flag and not from the result.
    EXPECT_EQ(1, context.defaultTexture);
    EXPECT_TRUE(patches.textures.empty());

    // words[0] is the texture id and words[1] its dimension, set here to the one the parameter
    // asks for.
    device.GetBuiltinParamValues().textures[3].words[0] = 77;
    device.GetBuiltinParamValues().textures[3].words[1] = kTexDim2D;
    GpuProgramParameters::TextureParameter builtin = {Name(GetBuiltinTextureParamName(3)), 5, 2, false, kTexDim2D};
    ASSERT_TRUE(LookupTextureParameter(context, binding, builtin, 40));
    EXPECT_EQ(77u, binding.texture.id);
    ASSERT_EQ(1u, patches.textures.size());
    // A built-in texture is named by its index with the two top bits set, in place of a property
    // name ID, so whoever applies the patch can tell the two apart. The cast is there because the
    // field is signed.
    EXPECT_EQ((int32_t)(3u | 0xC0000000u), patches.textures[0].name);
    EXPECT_EQ(5, patches.textures[0].wordA);
    EXPECT_EQ(2, patches.textures[0].samplerIndex);
    EXPECT_EQ(1040u, patches.textures[0].position);
    EXPECT_EQ(1u, patches.textureCount);

    // The one-sheet form caps a stored array at the declared count.
    const float ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    local.SetArray(Name("_Ten"), kShaderPropertyFloat, ten, 10);
    GpuProgramParameters::ValueParameter four = {Name("_Ten"), 0, 4, 0, 1, 1, 0};
    ASSERT_TRUE(FindSheetValueParameter(local, out, 0, four));
    // Copying all ten stored floats would run over whatever follows the parameter's four.
    EXPECT_EQ(4, out.copyCount);
    EXPECT_EQ(4, out.declaredCount);
    EXPECT_EQ(1.0f, static_cast<const float*>(out.data)[0]);
    const GpuProgramParameters::ValueParameter absent = {Name("_Absent"), 0, 0, 0, 1, 1, 0};
    // Unlike the texture lookup above, an absent value gives false, in line with the sheet writer
    // leaving out what its sheet lacks.
    EXPECT_FALSE(FindSheetValueParameter(local, out, 0, absent));
}

TEST_F(GpuProgramParametersTest, FinishingSortsSizesAndBothWritersFollowTheStreamFormat)
{
    GpuProgramParameters parameters;
    // The order of addition, matrix, vector, scalar, is the reverse of the sorted one, so the
    // index checks below fail if FinishParameters does not sort.
    parameters.AddMatrixParameterPlain("_M", 2, 0, 0, 4, 4, -1, -1, nullptr);
    parameters.AddValueParameter("_V", 1, 2, 0, 4, -1, -1, nullptr);
    parameters.AddValueParameter("_S", 0, 0, 0, 1, -1, -1, nullptr);
    GpuProgramParameters::ConstantBuffer stereo = {Name("VeltoStereoGlobals"), {}, {}, 1088, 0, GpuProgramParameters::kConstantBufferBuiltin, {0, 0, 0}};
    GpuProgramParameters::ConstantBuffer instancing = {Name("VeltoInstancingProps"), {}, {}, 16, 1, GpuProgramParameters::kConstantBufferInstancing, {0, 0, 0}};
    // The buffers must be in the list before _InstA is added: its sixth argument, 1, is an index
    // into this list and selects the instancing buffer.
    parameters.m_ConstantBuffers = {stereo, instancing};
    parameters.AddValueParameter("_InstA", 0, 0, 0, 1, 1, -1, nullptr);
    parameters.FinishParameters();

    // _InstA is a scalar too, yet the count stays 1, because it belongs to its buffer and not to
    // the global block.
    EXPECT_EQ(1u, parameters.GetScalarCount());
    EXPECT_EQ(1u, parameters.GetVectorCount());
    EXPECT_EQ(1u, parameters.GetMatrixCount());
    EXPECT_EQ(Name("_S"), parameters.m_Values[0].nameID);
    EXPECT_EQ(Name("_V"), parameters.m_Values[1].nameID);
    EXPECT_EQ(Name("_M"), parameters.m_Values[2].nameID);
    // Global block 4 + 8 + 36 + 68, two non-ordinary buffers 4 each, then 4 + 4 + 4.
    EXPECT_EQ(136, parameters.GetValueStreamSize());

    local.SetFloat(Name("_S"), 0, 1.5f);
    local.SetFloat(Name("_InstA"), 0, 7.0f);
    GpuProgramValueStream stream;
    // Seeded with 9, so the 0 checked below must have been written by the call.
    uint8_t patched = 9;
    WriteParameterValues(parameters, context, stream, &patched);
    EXPECT_EQ(0, patched);
    ASSERT_EQ(136u, stream.size());
    std::vector<int32_t> words = Words(stream);
    float scalar;
    std::memcpy(&scalar, &words[1], 4);
    // A header word holds the element count from bit 16 up and the location below it: one float at
    // location 0 gives 0x10000, two vectors at location 1 give 0x20001.
    EXPECT_EQ(1 << 16 | 0, words[0]);
    EXPECT_EQ(1.5f, scalar);
    EXPECT_EQ(2 << 16 | 1, words[2]);
    for (int i = 3; i < 11; ++i)
        EXPECT_EQ(0, words[i]) << "missing vectors are zero bytes";
    // Word 11 follows from what precedes it: two words for the scalar, then one header and 2 x 4
    // words for the vectors. The matrix's sixteen words run from 12 to 27.
    EXPECT_EQ(1 << 16 | 2, words[11]);
    // The terminators close the global block and the two buffers' blocks. The sheet holds _InstA,
    // yet this writer emits no entry for it.
    const std::vector<int32_t> tail(words.end() - 6, words.end());
    EXPECT_EQ((std::vector<int32_t>{kValueBlockTerminator, kValueBlockTerminator, kValueBlockTerminator, 0, -1, 0}), tail);

    // The sheet writer: only what the sheet holds; the instancing buffer gets its block, the
    // built-in one a bare terminator.
    GpuProgramValueStream sheetStream;
    // Ten words result: the scalar's header, value and terminator, the stereo terminator, _InstA's
    // header, value and terminator, and the closing three. _V and _M are skipped, where the other
    // writer keeps room for them.
    WriteSheetParameterValues(parameters, local, sheetStream);
    words = Words(sheetStream);
    float instanced;
    std::memcpy(&instanced, &words[5], 4);
    ASSERT_EQ(10u, words.size());
    EXPECT_EQ(1 << 16 | 0, words[0]);
    EXPECT_EQ(kValueBlockTerminator, words[2]);
    EXPECT_EQ(kValueBlockTerminator, words[3]);  // the stereo buffer
    EXPECT_EQ(1 << 16 | 0, words[4]);
    EXPECT_EQ(7.0f, instanced);
    EXPECT_EQ((std::vector<int32_t>{kValueBlockTerminator, 0, -1, 0}), std::vector<int32_t>(words.begin() + 6, words.end()));
}

TEST_F(GpuProgramParametersTest, HugeArraySizesAreCutToWhatTheStreamHoldsWithoutOverflow)
{
    // 16 bytes times these sizes does not fit 32 bits; the stream and its size agree on the cut count.
    for (int32_t arraySize : {0x10000000, 0x40000000, 0x7FFFFFFF})
    {
        GpuProgramParameters parameters;
        // At 0x10000000 elements of 16 bytes the product is exactly 2^32, which would wrap to 0 in
        // 32 bits, so the count has to be cut before it is multiplied.
        parameters.AddValueParameter("_Huge", 0, arraySize, 0, 4, -1, -1, nullptr);
        parameters.FinishParameters();
        const int32_t expected = 4 + 4 + 16 * kMaxValueParameterElements + 4 + 4 + 4;
        EXPECT_EQ(expected, parameters.GetValueStreamSize()) << arraySize;
        GpuProgramValueStream stream;
        WriteParameterValues(parameters, context, stream, nullptr);
        EXPECT_EQ(size_t(expected), stream.size()) << arraySize;
        // The count shares its word with the location, so the limit must also fit the upper half
        // of the header.
        EXPECT_EQ(kMaxValueParameterElements << 16 | 0, Words(stream)[0]) << arraySize;
    }
}

TEST_F(GpuProgramParametersTest, BuiltinInstanceMatricesFillTheirSlots)
{
    GpuProgramParameters parameters;
    parameters.m_ConstantBuffers.push_back({Name("PerDraw"), {}, {}, 256, 0, 0, {0, 0, 0}});
    std::vector<int32_t> referenced;
    // The seventh argument, 0, places this matrix in the PerDraw buffer; the Plain calls below
    // pass -1 and so name no buffer.
    parameters.AddMatrixParameter("velto_ObjectToWorld", 0, 0, 0, 4, 4, 0, (int)(0xFFFFu | (3u << 16)), &referenced);
    parameters.AddMatrixParameterPlain("velto_WorldToObject", 64, 0, 0, 4, 4, -1, -1, &referenced);
    parameters.AddMatrixParameterPlain("velto_MatrixV", 128, 0, 0, 4, 4, -1, -1, &referenced);
    parameters.AddValueParameter("_Tint", 3, 0, 0, 4, -1, -1, &referenced);
    parameters.AddValueParameter("_Tint", 4, 0, 0, 4, -1, -1, &referenced);
    parameters.FinishParameters();

    EXPECT_EQ(0, parameters.m_BuiltinMatrices[0].location);
    EXPECT_TRUE(parameters.m_BuiltinMatrices[0].columnVectors);
    // The key packs the buffer's size above its name ID. Going through uint32_t keeps a negative
    // ID from spreading its sign over the size.
    EXPECT_EQ((uint64_t)256 << 32 | (uint32_t)Name("PerDraw"), parameters.m_BuiltinMatrices[0].constantBufferKey);
    EXPECT_EQ(64, parameters.m_BuiltinMatrices[1].location);
    EXPECT_EQ(128, parameters.m_BuiltinMatrices[2].location);
    // The slot takes the place of an ordinary record, so the matrix is not listed in its buffer as
    // well.
    EXPECT_TRUE(parameters.m_ConstantBuffers[0].values.empty());
    // velto_WorldToObject is held by its slot alone, while velto_MatrixV has both a slot and a
    // record.
    ASSERT_EQ(3u, parameters.m_Values.size());  // velto_MatrixV and the two _Tint records
    EXPECT_EQ(1u, parameters.GetMatrixCount());
    EXPECT_EQ(Name("velto_MatrixV"), parameters.m_Values[2].nameID);
    // Strictly rising IDs mean the list is sorted and free of repeats, although _Tint was added at
    // two locations.
    for (size_t i = 1; i < referenced.size(); ++i)
        EXPECT_LT(referenced[i - 1], referenced[i]);
    EXPECT_EQ(1, (int)std::count(referenced.begin(), referenced.end(), Name("_Tint")));
}

TEST(GpuProgramParameterNames, StructArrayNamesAreSplitOrRefused)
{
    struct Case
    {
        const char* name;
        bool result;
        const char* structName;
        const char* member;
        int index;
        const char* error;
    };
    // A true result does not mean the name was split: names with a member part that cannot be
    // parsed also give true, with empty outputs and an error text. False, without an error, is for
    // names that have no member after a dot.
    const Case cases[] = {
        {"lights[2].color", true, "lights", "color", 2, ""},
        {"lights[0].color", true, "lights", "color", 0, ""},
        {"lights[x].color", true, "", "", 0, "array index of struct parameter 'lights[x].color' cannot be recognized"},
        {"a[1].b[2].c", true, "", "", 0, "struct parameter 'a[1].b[2].c' has nested arrays"},
        {"lights].color", true, "", "", 0, "array index of struct parameter 'lights].color' cannot be recognized"},
        {"plain", false, "", "", 0, ""},
        {"array[3]", false, "", "", 0, ""},
    };
    for (const Case& c : cases)
    {
        // The outputs start with junk, so the checks also prove that they are reset when the name
        // is refused or is no struct array.
        std::string structName = "x", member = "x", error = "x";
        int index = -5;
        EXPECT_EQ(c.result, ParseStructArrayName(c.name, structName, member, index, error)) << c.name;
        EXPECT_EQ(c.structName, structName) << c.name;
        EXPECT_EQ(c.member, member) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
        EXPECT_EQ(c.error, error) << c.name;
    }
}

TEST_F(GpuProgramParametersTest, BindBlocksHandTheirEntriesToTheDevice)
{
    GpuProgramValueStream stream;
    // A count of 2, then two entries of four words. The last 0 lies outside the block, so the
    // returned pointer must stop there: (1 + 2 x 4) x 4 = 36 bytes.
    const int32_t block[] = {2, 0, -1, 0, 11, 1, 3, 1, 12, 0};
    stream.resize(sizeof(block));
    std::memcpy(stream.data(), block, sizeof(block));
    const uint8_t* next = BindTextureBlock(stream.data(), device, 1);
    EXPECT_EQ(stream.data() + 36, next);
    // Both entries go to the device in a single call.
    EXPECT_EQ(1, device.CountCalls("SetTextures"));
    // An empty block is just its count word: the pointer still moves on by four bytes, but the
    // device is not called.
    const int32_t empty = 0;
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&empty) + 4, BindTextureBlock(reinterpret_cast<const uint8_t*>(&empty), device, 1));
    EXPECT_EQ(1, device.CountCalls("SetTextures"));
}
