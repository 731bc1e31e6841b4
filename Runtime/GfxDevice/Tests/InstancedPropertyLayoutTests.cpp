/*
 * Checks how instancing capabilities and constant-buffer layouts are derived from shader program
 * descriptions, then how bone matrices are uploaded and a skinning kernel is picked. The layout
 * tests describe a program by hand with Value and Buffer, pass it through the fixture's Build and
 * read the records, masks and counts left in layout. Instancing capabilities, the current device
 * and the device services are process-wide, so a test or its fixture resets them at the end. The
 * skinning tests install a recording device or callback and judge by what it recorded.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace instanced_layout_tests
{
    int32_t Name(const char* name) { return ShaderPropertyNameToID(name); }

    // The defaults give one row of four columns, which matches a sheet's SetVector; rows and
    // columns of 1 give a scalar. An arraySize of 0 means a single value, which an instancing
    // buffer ignores.
    GpuProgramParameters::ValueParameter Value(const char* name, int offset, int arraySize, int type = 0, int rows = 1, int columns = 4)
    {
        return {Name(name), offset, arraySize, type, uint8_t(rows), uint8_t(columns), 0};
    }

    GpuProgramParameters::ConstantBuffer Buffer(const char* name, uint32_t size, uint32_t kind = GpuProgramParameters::kConstantBufferInstancing)
    {
        GpuProgramParameters::ConstantBuffer cb{};
        cb.nameID = Name(name);
        cb.size = size;
        cb.kind = kind;
        return cb;
    }

    struct InstancedLayoutTest : ::testing::Test
    {
        // Only the supported bit is set, so layouts take a fixed instance count from their array
        // sizes. Tests of the variable count override this before they call Build.
        void SetUp() override { SetInstancingCapsForTests(kInstancingSupported, 16384); }
        void TearDown() override { SetInstancingCapsForTests(0, 0); }

        void Build(const GpuProgramParameters& program)
        {
            const GpuProgramParameters* programs[2] = {&program, nullptr};
            layout.Build(programs, 2);
        }

        InstancedPropertyLayout layout;
    };

    TEST(InstancingCaps, FollowTheRendererAndTheBufferLimit)
    {
        // Without the shader capability no bit is set. The size limit is capped, so 1 << 20 comes
        // out as 65536, and a limit of 0 leaves only bit 0 even on renderer 11. Renderer 8 also
        // stops at bit 0, while 16 gets 0xB where 11 and 17 get 0x7.
        const struct
        {
            int renderer;
            uint32_t shaderCaps;
            int32_t maxBuffer;
            uint32_t expected;
            uint32_t expectedMax;
        } cases[] = {
            {11, kShaderCapsInstancing, 65536, 0x7, 65536},
            {11, kShaderCapsInstancing, 1 << 20, 0x7, 65536},
            {8, kShaderCapsInstancing, 16384, 0x1, 16384},
            {16, kShaderCapsInstancing, 65536, 0xB, 65536},
            {17, kShaderCapsInstancing, 65536, 0x7, 65536},
            {11, 0, 65536, 0x0, 0},
            {11, kShaderCapsInstancing, 0, 0x1, 0},
        };
        for (const auto& c : cases)
        {
            // Starts from stale bits, so a row passes only if InitInstancingCaps overwrites the
            // whole mask instead of adding to it.
            SetInstancingCapsForTests(0xFF, 0);
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.renderer = GfxDeviceRenderer(c.renderer);
            caps.shaderCaps = c.shaderCaps;
            caps.maxConstantBufferSize = c.maxBuffer;
            InitInstancingCaps();
            EXPECT_EQ(c.expected, GetInstancingCaps()) << c.renderer;
            if (c.expected != 0)
                EXPECT_EQ(c.expectedMax, GetMaxInstancingBufferSize()) << c.renderer;
        }
        EXPECT_TRUE(IsInstancingSupported());
        SetInstancingCapsForTests(0x7, 65536);
        EXPECT_TRUE(IsInstancingVariableCountRoundedTo32());
        SetInstancingCapsForTests(0xB, 65536);
        EXPECT_FALSE(IsInstancingVariableCountRoundedTo32());
        SetInstancingCapsForTests(0, 0);
    }

    TEST(InstancingCaps, AreDerivedWhenTheCapabilityRecordIsFinishedAndThePoolsExistAfterStartUp)
    {
        RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
        ASSERT_NE(nullptr, GetInstancedMeshIntermediateRendererPool());
        ASSERT_NE(nullptr, GetIndirectMeshIntermediateRendererPool());
        EXPECT_EQ(320u, GetInstancedMeshIntermediateRendererPool()->GetBlockSize());
        EXPECT_EQ(20480u, GetIndirectMeshIntermediateRendererPool()->GetBubbleSize());
        // Clears the mask so that the 0x7 below can only come from FinishInitialization, which has
        // to derive it from the three fields set here.
        SetInstancingCapsForTests(0, 0);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.renderer = kGfxRendererOpenGLES3x;
        caps.shaderCaps = kShaderCapsInstancing;
        caps.maxConstantBufferSize = 65536;
        caps.FinishInitialization();
        EXPECT_EQ(0x7u, GetInstancingCaps());
        SetInstancingCapsForTests(0, 0);
    }

    TEST_F(InstancedLayoutTest, BuiltinArraysBecomeRecordsNamedByTheirRows)
    {
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb = Buffer("VeltoInstancing_PerDraw0", 500 * 80);
        cb.values.push_back(Value("velto_LODFadeArray", 0, 500, 0, 1, 1));
        cb.values.push_back(Value("velto_ObjectToWorldArray", 2000, 500, 0, 4, 4));
        program.m_ConstantBuffers.push_back(cb);
        Build(program);

        EXPECT_FALSE(layout.variableCount);
        EXPECT_EQ(500u, layout.instancesPerDraw);
        EXPECT_EQ((1u << 0) | (1u << 13), layout.builtinMask);
        ASSERT_EQ(2u, layout.records.size());
        // A one-row built-in is recorded without its Array suffix, while the four-row matrix below
        // keeps the full name. The builtin index, 0 here and 13 below, is also its bit in
        // builtinMask.
        EXPECT_EQ(Name("velto_LODFade"), layout.records[0].name);
        EXPECT_EQ(0, layout.records[0].builtin);
        EXPECT_EQ(4, layout.records[0].stride);
        EXPECT_EQ(Name("velto_ObjectToWorldArray"), layout.records[1].name);
        EXPECT_EQ(13, layout.records[1].builtin);
        EXPECT_EQ(0x20, layout.records[1].kindAndType);
        EXPECT_EQ(64, layout.records[1].stride);
        EXPECT_TRUE(layout.nameKinds.empty());
        ASSERT_EQ(1u, layout.buffers.size());
        // Each entry packs the name ID in the low 32 bits and the buffer size in the high 32. The
        // cast through uint32_t keeps a negative ID from sign-extending into the size.
        EXPECT_EQ(uint64_t(uint32_t(Name("VeltoInstancing_PerDraw0"))) | (uint64_t(40000) << 32), layout.buffers[0]);
        ASSERT_EQ(1u, layout.bufferEnds.size());
        // An end is the index of the buffer's last record, here 1 of records 0 and 1, not a count.
        EXPECT_EQ(1u, layout.bufferEnds[0]);
        // The size runs to the end of the last instance in the end record: 499 strides of 64, plus
        // the offset 2000 left by 500 four-byte fades, plus 64 for the final matrix. That is
        // 34000, less than the declared 40000.
        EXPECT_EQ(499u * 64 + 2000 + 64, layout.GetBufferBytes(0, 500));
    }

    TEST_F(InstancedLayoutTest, VariableCountComesFromTheBufferLimitAndLeavesWithAPlainArray)
    {
        // With the variable-count bit set, the limit replaces the struct's declared array size of
        // 2: 65536 / 144 is 455.1, rounded down to 455 whole instances.
        SetInstancingCapsForTests(kInstancingSupported | kInstancingVariableCount | kInstancingExactBufferSize, 65536);
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb = Buffer("VeltoInstancing_Props", 288);
        GpuProgramParameters::StructParameter props{Name("PropsArray"), 0, 144, 2, {}};
        props.members.push_back({Name("velto_ObjectToWorldArray"), 0, 0, 4, 4});
        cb.structs.push_back(props);
        program.m_ConstantBuffers.push_back(cb);
        Build(program);
        EXPECT_TRUE(layout.variableCount);
        EXPECT_EQ(455u, layout.instancesPerDraw);

        // A later record ends the buffer: its offset counts.
        program.m_ConstantBuffers[0].structs[0].members.push_back({Name("_Color"), 128, 0, 1, 4});
        Build(program);
        EXPECT_EQ(1u, layout.bufferEnds[0]);
        // The end record now starts 128 bytes in, so 65408 / 144 gives 454, one fewer than before.
        EXPECT_EQ((65536u - 128) / 144, layout.instancesPerDraw);
        EXPECT_EQ(1, layout.FindNameKind(Name("_Color")));

        // A plain array has a fixed length, so a single one switches the whole layout back to a
        // fixed count. The result is the struct's 2 and not the 7 of _Extra, because a draw must
        // fit the shorter array.
        program.m_ConstantBuffers[0].values.push_back(Value("_Extra", 288, 7));
        Build(program);
        EXPECT_FALSE(layout.variableCount);
        EXPECT_EQ(2u, layout.instancesPerDraw);
    }

    TEST_F(InstancedLayoutTest, AnEndRecordPastTheLimitFitsNoInstance)
    {
        // The struct begins at 2048, past this limit of 1024. Subtracting the two as unsigned
        // values would wrap to a huge count, so the layout has to report 0 instances while
        // variableCount stays true.
        SetInstancingCapsForTests(kInstancingSupported | kInstancingVariableCount, 1024);
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb = Buffer("VeltoInstancing_Props", 4096);
        GpuProgramParameters::StructParameter props{Name("PropsArray"), 2048, 64, 2, {}};
        props.members.push_back({Name("_Color"), 0, 0, 1, 4});
        cb.structs.push_back(props);
        program.m_ConstantBuffers.push_back(cb);
        Build(program);
        EXPECT_TRUE(layout.variableCount);
        EXPECT_EQ(0u, layout.instancesPerDraw);
    }

    TEST_F(InstancedLayoutTest, SpriteValuesBackToBackFormAGroup)
    {
        // The flip takes two floats, 8 bytes. A colour at 8 follows it directly and the pair sets
        // group bit 1; at 16 there is a gap and no group forms. Both passes build into the same
        // layout, so the second also shows that groupMask is reset.
        for (int colorOffset : {8, 16})
        {
            GpuProgramParameters program;
            GpuProgramParameters::ConstantBuffer cb = Buffer("VeltoInstancing_Sprite", 48);
            GpuProgramParameters::StructParameter sprite{Name("SpriteArray"), 0, 24, 2, {}};
            sprite.members.push_back({Name("velto_SpriteFlipArray"), 0, 0, 1, 2});
            sprite.members.push_back({Name("velto_SpriteRendererColorArray"), colorOffset, 0, 1, 4});
            cb.structs.push_back(sprite);
            program.m_ConstantBuffers.push_back(cb);
            Build(program);
            EXPECT_EQ(colorOffset == 8 ? (1u << 1) : 0u, layout.groupMask) << colorOffset;
            EXPECT_EQ((1u << 1) | (1u << 2), layout.builtinMask);
        }
    }

    TEST_F(InstancedLayoutTest, NonArraysAreIgnoredWithAWarningAndOtherBuffersGiveUninstancedNames)
    {
        GfxLogCapture log;
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb = Buffer("VeltoInstancing_Props", 1000);
        cb.values.push_back(Value("_Single", 0, 0));
        // Ten vectors of 16 bytes cover bytes 16 to 175, so _Flag at 176 starts right behind them.
        // _Other repeats the offset 16, and the value that came first keeps it.
        cb.values.push_back(Value("_Tint", 16, 10));
        cb.values.push_back(Value("_Flag", 176, 10, 2, 1, 1));  // bool: not instanced
        cb.values.push_back(Value("_Other", 16, 10));            // offset taken
        program.m_ConstantBuffers.push_back(cb);
        GpuProgramParameters::ConstantBuffer plain = Buffer("PerMaterial", 64, GpuProgramParameters::kConstantBufferOrdinary);
        plain.values.push_back(Value("_Glossiness", 0, 0, 0, 1, 1));
        program.m_ConstantBuffers.push_back(plain);
        program.m_Values.push_back(Value("_MainTex_ST", 0, 0));
        Build(program);

        EXPECT_TRUE(log.Contains("Instancing: Ignore non-array property '_Single' declared in cb 'VeltoInstancing_Props'."));
        ASSERT_EQ(1u, layout.records.size());
        EXPECT_EQ(Name("_Tint"), layout.records[0].name);
        EXPECT_EQ(1, layout.FindNameKind(Name("_Tint")));
        // Names outside instancing buffers get a kind of their own, while dropped values such as
        // _Single stay unknown and give -1. Sheet checks depend on the difference: an uninstanced
        // name blocks instancing, an unknown one does not.
        EXPECT_EQ(kInstancedNameKindUninstanced, layout.FindNameKind(Name("_Glossiness")));
        EXPECT_EQ(kInstancedNameKindUninstanced, layout.FindNameKind(Name("_MainTex_ST")));
        EXPECT_EQ(-1, layout.FindNameKind(Name("_Single")));
        EXPECT_EQ(-1, layout.FindNameKind(Name("_Other")));
        for (size_t i = 1; i < layout.nameKinds.size(); ++i)
            EXPECT_LT(layout.nameKinds[i - 1].first, layout.nameKinds[i].first);
    }

    TEST_F(InstancedLayoutTest, ProgramsWithoutArraysHaveNoInstancing)
    {
        GpuProgramParameters program;
        program.m_Values.push_back(Value("_MainTex_ST", 0, 0));
        Build(program);
        EXPECT_FALSE(layout.HasInstancing());
        // In a layout with instanced arrays _MainTex_ST would be listed as uninstanced; without
        // such arrays no names are kept.
        EXPECT_TRUE(layout.nameKinds.empty());
        EXPECT_TRUE(layout.records.empty());
    }

    TEST_F(InstancedLayoutTest, BuildFromProgramsTakesTheStagesThatHavePrograms)
    {
        GpuProgramParameters vertex, fragment, stray;
        GpuProgramParameters::ConstantBuffer cb = Buffer("VeltoInstancing_Props", 1000);
        cb.values.push_back(Value("_Tint", 0, 10));
        vertex.m_ConstantBuffers.push_back(cb);
        // The vertex program holds its own copy of cb, so this gives the length 5 to stray alone.
        // The expected count of 10 shows that the shorter array was never taken in.
        cb.values[0] = Value("_Tint", 0, 5);
        stray.m_ConstantBuffers.push_back(cb);
        fragment.m_Values.push_back(Value("_Glossiness", 0, 0, 0, 1, 1));
        GpuProgram vertexProgram, fragmentProgram;
        GpuProgramStageRecord stages[InstancedPropertyLayout::kPassStageCount];
        stages[0] = {&vertexProgram, &vertex};
        stages[1] = {&fragmentProgram, &fragment};
        stages[2] = {nullptr, &stray};  // an empty stage: its description is not read
        layout.BuildFromPrograms(stages, 0);
        EXPECT_EQ(10u, layout.instancesPerDraw);
        EXPECT_EQ(kInstancedNameKindUninstanced, layout.FindNameKind(Name("_Glossiness")));
    }

    TEST_F(InstancedLayoutTest, SheetsWithTexturesArraysOrUninstancedValuesAreNotCompatible)
    {
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb = Buffer("VeltoInstancing_Props", 1000);
        cb.values.push_back(Value("_Tint", 0, 10));
        program.m_ConstantBuffers.push_back(cb);
        program.m_Values.push_back(Value("_Glossiness", 0, 0, 0, 1, 1));
        Build(program);

        // A float or vector blocks instancing only when the layout knows its name and disagrees.
        // _Unused passes because the program does not declare it, _Tint passes as a vector but
        // fails as a float, and _Glossiness fails because it is declared outside the instancing
        // buffer.
        ShaderPropertySheet empty(kMemShader);
        EXPECT_TRUE(IsSheetInstancingCompatible(layout, empty));
        ShaderPropertySheet unused(kMemShader);
        unused.SetFloat(Name("_Unused"), 0, 1.0f);
        EXPECT_TRUE(IsSheetInstancingCompatible(layout, unused));
        ShaderPropertySheet tint(kMemShader);
        tint.SetVector(Name("_Tint"), Vector4f(1, 0, 0, 1), 0);
        EXPECT_TRUE(IsSheetInstancingCompatible(layout, tint));
        ShaderPropertySheet wrongKind(kMemShader);
        wrongKind.SetFloat(Name("_Tint"), 0, 1.0f);
        EXPECT_FALSE(IsSheetInstancingCompatible(layout, wrongKind));
        ShaderPropertySheet uninstanced(kMemShader);
        uninstanced.SetFloat(Name("_Glossiness"), 0, 0.5f);
        EXPECT_FALSE(IsSheetInstancingCompatible(layout, uninstanced));
        ShaderPropertySheet array(kMemShader);
        // The name is the one that passed above as a single float, so the refusal comes from the
        // value being an array.
        const float values[3] = {1, 2, 3};
        (void)array.SetArray(Name("_Unused"), kShaderPropertyFloat, values, 3);
        EXPECT_FALSE(IsSheetInstancingCompatible(layout, array));
        ShaderPropertySheet texture(kMemShader);
        texture.SetTextureParams(Name("_MainTex"), 5, 2, 0);
        EXPECT_FALSE(IsSheetInstancingCompatible(layout, texture));
    }

    TEST(InstancingKeywords, ModeSetsOneOfTheTwoBitsAndKeepsTheRest)
    {
        ShaderKeywordSet keywords;
        // Starting from all ones makes a wrongly cleared neighbour visible. Going from mode 1
        // straight to mode 2 must also clear bit 26, or both keywords would stay enabled.
        keywords.words[0] = ~uint64_t(0);
        SetInstancingKeywords(keywords, 0);
        EXPECT_EQ(~uint64_t(0) & ~(uint64_t(3) << 26), keywords.words[0]);
        SetInstancingKeywords(keywords, 1);
        EXPECT_TRUE(keywords.IsEnabled(26));
        EXPECT_FALSE(keywords.IsEnabled(27));
        SetInstancingKeywords(keywords, 2);
        EXPECT_FALSE(keywords.IsEnabled(26));
        EXPECT_TRUE(keywords.IsEnabled(27));
        EXPECT_EQ(~uint64_t(0) & ~(uint64_t(1) << 26), keywords.words[0]);
    }

    // ---- Bone matrices and compute skinning ----

    struct SkinningDevice : BufferTestDevice
    {
        std::vector<std::pair<GfxBuffer*, size_t>> uploads;
        void SetComputeBufferData(GfxBuffer* buffer, const void*, size_t size, size_t) override { uploads.push_back({buffer, size}); }
    };

    // The block must be handed to UpdateBonePoseBuffer, which takes it over and leaves poses.poses
    // null; the test never frees it itself.
    GfxSkinBonePoses MakePoses(uint32_t bones)
    {
        GfxSkinBonePoses poses;
        poses.boneCount = bones;
        poses.poses = static_cast<Matrix4x4f*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, bones * sizeof(Matrix4x4f), 16));
        return poses;
    }

    TEST(BonePoseBuffer, IsReusedForTheSameBoneCountAndRemadeForAnother)
    {
        SkinningDevice device;
        SetGfxDeviceForTests(&device);
        {
            // The inner scope ends the holder while the device is still installed, because the
            // holder's destruction deletes the last buffer through it and takes deleted from 1 to
            // 2.
            BonePoseBufferHolder holder;
            GfxSkinBonePoses poses = MakePoses(10);
            UpdateBonePoseBuffer(holder, poses);
            ASSERT_EQ(1u, device.created.size());
            EXPECT_EQ(640u, device.created[0].size);
            EXPECT_EQ(kGfxBufferTargetStructured, device.created[0].target);
            EXPECT_EQ(64, device.created[0].stride);
            EXPECT_TRUE(device.created[0].computeBufferID.IsValid());
            EXPECT_EQ(nullptr, poses.poses);
            GfxBuffer* first = holder.buffer;

            // An equal bone count keeps the buffer but still uploads the new matrices, which is
            // why three updates end with three uploads and only two buffers.
            poses = MakePoses(10);
            UpdateBonePoseBuffer(holder, poses);
            EXPECT_EQ(1u, device.created.size());
            EXPECT_EQ(first, holder.buffer);

            poses = MakePoses(3);
            UpdateBonePoseBuffer(holder, poses);
            ASSERT_EQ(2u, device.created.size());
            EXPECT_EQ(192u, device.created[1].size);
            EXPECT_EQ(1, device.deleted);
            ASSERT_EQ(3u, device.uploads.size());
            EXPECT_EQ(192u, device.uploads[2].second);
            EXPECT_EQ(holder.buffer, device.uploads[2].first);
        }
        EXPECT_EQ(2, device.deleted);
        SetGfxDeviceForTests(nullptr);
    }

    std::vector<GfxSkinningDispatch> s_Dispatches;
    bool RecordDispatch(const GfxSkinningDispatch& dispatch)
    {
        s_Dispatches.push_back(dispatch);
        return true;
    }

    TEST(ComputeSkinning, PicksTheKernelAndTheGroupCount)
    {
        TestGfxDevice device(kGfxRendererOpenGLES3x);
        device.SkinOnGPUCompute(nullptr, nullptr, nullptr, nullptr, 64, 0, 1);  // no shader: nothing
        // Copies the current table and replaces one entry, so the other services stay as they were
        // until the reset at the end.
        GfxDeviceServices services = GetGfxDeviceServices();
        services.dispatchSkinningKernel = &RecordDispatch;
        InstallGfxDeviceServices(services);
        s_Dispatches.clear();

        // Groups hold 64 vertices, rounded up, so 65 need 2. Bits 1 and 2 of flags choose kernel 0
        // to 3, and a channelKind of 2 or 3 adds 4: kind 3 with flags 7 gives 3 + 4 = 7. Flags 2
        // lacks bit 0 and flags 9 has bit 3 set; neither dispatches, which the table writes as
        // kernel -1.
        const struct
        {
            int vertices, channelKind, flags, kernel, groups;
        } cases[] = {
            {64, 0, 1, 0, 1}, {65, 0, 3, 1, 2}, {1, 0, 5, 2, 1}, {128, 0, 7, 3, 2}, {10, 2, 1, 4, 1}, {10, 3, 7, 7, 1}, {10, 0, 2, -1, 0}, {10, 0, 9, -1, 0},
        };
        for (const auto& c : cases)
        {
            s_Dispatches.clear();
            GfxBufferDesc desc;
            desc.computeBufferID.id = 77;
            GfxBuffer bones(desc);
            device.SkinOnGPUCompute(nullptr, nullptr, &bones, nullptr, c.vertices, c.channelKind, c.flags);
            if (c.kernel < 0)
            {
                EXPECT_TRUE(s_Dispatches.empty()) << c.flags;
                continue;
            }
            ASSERT_EQ(1u, s_Dispatches.size()) << c.flags;
            EXPECT_EQ(c.kernel, s_Dispatches[0].kernel) << c.flags;
            EXPECT_EQ(c.groups, s_Dispatches[0].groupsX) << c.vertices;
            EXPECT_EQ(c.vertices, s_Dispatches[0].vertexCount);
            EXPECT_EQ(Name("g_mBones"), s_Dispatches[0].bufferNames[0]);
            EXPECT_EQ(77u, s_Dispatches[0].bufferIDs[0]);
            EXPECT_EQ(Name("g_VertCount"), s_Dispatches[0].vertexCountName);
        }
        ResetGfxDeviceServices();
    }
}
