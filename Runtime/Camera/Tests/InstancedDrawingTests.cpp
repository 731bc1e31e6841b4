// Packing of per-instance values from render nodes and property sheets, and the chunks, runs and
// buffer sizes of instanced draws, on a recording device.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace instanced_drawing_tests
{
    // Describes shader programs by hand, packs instance values for them and checks the bytes, then
    // checks how draws are cut into chunks and runs. MakeProgram or a test lists the arrays, Build
    // turns them into a layout and a block filled with a marker byte, the packing calls write to
    // that block and At reads it back. The drawing tests add a recording device and a job system
    // to the same fixture. Capabilities must be set before Build, because the layout depends on
    // them. They are global, as are the services and the device, so they are reset on teardown.
    int32_t Name(const char* name) { return ShaderPropertyNameToID(name); }

    // The offset is in bytes from the start of the buffer. A length of 0 describes a plain value,
    // as the sheet drawing test uses for _Glossiness.
    GpuProgramParameters::ValueParameter Array(const char* name, int offset, int length, int type, int rows, int columns)
    {
        return {Name(name), offset, length, type, uint8_t(rows), uint8_t(columns), 0};
    }

    // One instancing buffer of arrays of the given length, laid out back to back.
    struct ArraySpec
    {
        const char* name;
        int type;
        int rows;
        int columns;
    };

    // Places each array after the whole of the one before it. With length 10, a half scalar takes
    // bytes 0 to 19, an int scalar 20 to 59 and a float vector 60 to 219, so the buffer is 220
    // bytes.
    GpuProgramParameters MakeProgram(std::initializer_list<ArraySpec> arrays, int length)
    {
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb{};
        cb.nameID = Name("VeltoInstancing_Props");
        cb.kind = GpuProgramParameters::kConstantBufferInstancing;
        int offset = 0;
        for (const ArraySpec& a : arrays)
        {
            // Type 3 is the half type with 2 bytes per component; the other types used here take
            // 4.
            const int bytes = (a.type == 3 ? 2 : 4) * a.rows * a.columns;
            cb.values.push_back(Array(a.name, offset, length, a.type, a.rows, a.columns));
            offset += bytes * length;
        }
        cb.size = uint32_t(offset);
        program.m_ConstantBuffers.push_back(cb);
        return program;
    }

    // A queue of count nodes with identity matrices and the same mesh, and one entry per node in
    // the same order. Tests change single nodes afterwards to split runs or vary values.
    struct NodeBatch
    {
        explicit NodeBatch(int count) : queue(kMemTempAlloc)
        {
            queue.GetNodeArray().resize_initialized(size_t(count), RenderNode{});
            for (int i = 0; i < count; ++i)
            {
                RenderNode& node = queue.GetNode(i);
                node.worldMatrix.SetIdentity();
                node.meshID = 1;
                entries.push_back(MakeInstanceEntryHead(uint32_t(i), 0));
            }
        }
        RenderNodeQueue queue;
        std::vector<InstanceEntrySlot> entries;
    };

    struct PackingTest : CameraFixture
    {
        void SetUp() override
        {
            CameraFixture::SetUp();
            // Support without variable counts, so by default the array lengths declared by a test
            // limit the instances per draw.
            SetInstancingCapsForTests(kInstancingSupported, 65536);
        }
        void TearDown() override
        {
            SetInstancingCapsForTests(0, 0);
            CameraFixture::TearDown();
        }
        // Must run before PackNodes, which uses the layout and the block prepared here.
        void Build(const GpuProgramParameters& program)
        {
            const GpuProgramParameters* programs[1] = {&program};
            layout.Build(programs, 1);
            // The upper 32 bits of a buffer's id are its size in bytes. The 0xCD fill lets tests
            // tell unwritten bytes from packed zeros.
            block.assign(layout.buffers.empty() ? 0 : size_t(layout.buffers[0] >> 32), 0xCD);
            // Taken again on each build, because assign can move the block's storage.
            blocks[0] = block.data();
        }
        // Packs all entries in one go from instance 0. The material may be null; properties that
        // no sheet supplies then take their defaults.
        void PackNodes(NodeBatch& batch, const ShaderPropertySheet* material = nullptr)
        {
            InstancedBatchDesc desc;
            desc.SetSlotsFor(layout.builtinMask);
            desc.entries = batch.entries.data();
            desc.nodes = &batch.queue;
            PackInstancedPropertiesFromNodes(layout.records.data(), int(layout.records.size()), layout.groupMask, blocks, 0,
                                             uint32_t(batch.entries.size()), material, desc);
        }
        // Finds a value at offset + instance * stride + component size. For a float vector at
        // offset 0 with stride 16, component 2 of instance 3 is at byte 56. The bytes are copied
        // out, so the address needs no alignment for T.
        template <typename T>
        T At(const InstancedPropertyRecord& record, int instance, int component = 0) const
        {
            T value;
            std::memcpy(&value, block.data() + record.offset + instance * record.stride + component * sizeof(T), sizeof(T));
            return value;
        }
        // Reports a missing record as a failure but returns an empty one, so the calling test can
        // carry on.
        const InstancedPropertyRecord& Record(const char* name) const
        {
            for (const InstancedPropertyRecord& r : layout.records)
                if (r.name == Name(name))
                    return r;
            static InstancedPropertyRecord none{};
            ADD_FAILURE() << name;
            return none;
        }

        InstancedPropertyLayout layout;
        std::vector<uint8_t> block;
        void* blocks[1] = {nullptr};
    };

    TEST_F(PackingTest, LODFadeIsQuantisedToSixteenthsAndNegativeFadesFlipSign)
    {
        Build(MakeProgram({{"velto_LODFadeArray", 0, 1, 1}}, 10));
        NodeBatch batch(4);
        // In sixteenths, 0.5 is exactly 8, 0.99 is 15.84 and drops to 15, and 1.0 is held at 15,
        // so both give 0.9375. The negative fade comes out as plain 0.3, not rounded to a
        // sixteenth.
        const float fades[4] = {0.5f, 0.99f, 1.0f, -0.3f};
        for (int i = 0; i < 4; ++i)
            batch.queue.GetNode(i).lodFade = fades[i];
        PackNodes(batch);
        // The record of a plain array goes by the name without its Array ending, while struct
        // members in the next test keep theirs.
        const InstancedPropertyRecord& fade = Record("velto_LODFade");
        EXPECT_FLOAT_EQ(0.5f, At<float>(fade, 0));
        EXPECT_FLOAT_EQ(0.9375f, At<float>(fade, 1));
        EXPECT_FLOAT_EQ(0.9375f, At<float>(fade, 2));
        EXPECT_FLOAT_EQ(0.3f, At<float>(fade, 3));
    }

    TEST_F(PackingTest, MatricesAndTheirInverseAndAZeroScaleGivesAZeroInverse)
    {
        // Back to back in one struct: written as one fused group.
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb{};
        cb.nameID = Name("VeltoInstancing_Props");
        cb.kind = GpuProgramParameters::kConstantBufferInstancing;
        cb.size = 512;
        // Each element is 128 bytes, the matrix at 0 and its inverse at 64, and four of them fill
        // the 512-byte buffer.
        GpuProgramParameters::StructParameter props{Name("PropsArray"), 0, 128, 4, {}};
        props.members.push_back({Name("velto_ObjectToWorldArray"), 0, 0, 4, 4});
        props.members.push_back({Name("velto_WorldToObjectArray"), 64, 0, 4, 4});
        cb.structs.push_back(props);
        program.m_ConstantBuffers.push_back(cb);
        Build(program);
        // Only the first matrix's bit is set: the inverse is written along with it and has no
        // group of its own.
        EXPECT_EQ(1u << kInstancedObjectToWorld, layout.groupMask);
        NodeBatch batch(2);
        batch.queue.GetNode(0).worldMatrix.SetIdentity();
        batch.queue.GetNode(0).worldMatrix.m_Data[12] = 5.0f;  // translation x
        batch.queue.GetNode(1).worldMatrix.SetIdentity();
        // This matrix cannot be inverted. The packed inverse must be zeros rather than infinities
        // or NaNs.
        batch.queue.GetNode(1).worldMatrix.m_Data[5] = 0.0f;  // y scaled to zero
        PackNodes(batch);
        const InstancedPropertyRecord& toWorld = Record("velto_ObjectToWorldArray");
        const InstancedPropertyRecord& toObject = Record("velto_WorldToObjectArray");
        EXPECT_FLOAT_EQ(5.0f, At<float>(toWorld, 0, 12));
        EXPECT_FLOAT_EQ(-5.0f, At<float>(toObject, 0, 12));
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(0.0f, At<float>(toObject, 1, c)) << c;
    }

    TEST_F(PackingTest, HalfAndIntPropertiesAreConverted)
    {
        Build(MakeProgram({{"_HalfValue", 3, 1, 1}, {"_IntValue", 1, 1, 1}, {"_Unset", 0, 1, 4}}, 10));
        ShaderPropertySheet material(kMemTempAlloc);
        material.SetFloat(Name("_HalfValue"), 0, 1.0f);
        material.SetFloat(Name("_IntValue"), 0, -2.7f);
        // The conversion to int cuts towards zero: -2.7 becomes -2, where rounding down would give
        // -3.
        NodeBatch batch(2);
        PackNodes(batch, &material);
        // 0x3C00 is 1.0 as a half. Reading instance 1 also checks the 2-byte stride.
        EXPECT_EQ(0x3C00, At<uint16_t>(Record("_HalfValue"), 1));
        EXPECT_EQ(-2, At<int32_t>(Record("_IntValue"), 0));
        EXPECT_EQ(-2, At<int32_t>(Record("_IntValue"), 1));
        // Neither a node's sheet nor the material has this property, so zeros replace the fill
        // bytes.
        EXPECT_EQ(0.0f, At<float>(Record("_Unset"), 1, 3));
    }

    TEST_F(PackingTest, InstancesTakeTheirOwnSheetsOrTheMaterialByLayoutRun)
    {
        Build(MakeProgram({{"_Color", 0, 1, 4}}, 10));
        ShaderPropertySheet material(kMemTempAlloc);
        material.SetVector(Name("_Color"), Vector4f(9, 9, 9, 9), 0);
        NodeBatch batch(10);
        for (int i = 0; i < 5; ++i)
        {
            ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
            sheet->SetVector(Name("_Color"), Vector4f(float(i), 0, 0, 1), 0);
            RenderNode& node = batch.queue.GetNode(i);
            node.customProperties = sheet;
            // Equal hashes mark the five sheets as having the same property layout, so they can
            // form one run. The values differ, and each instance must still read its own sheet.
            node.customPropertiesHash = 0x1234;
        }
        PackNodes(batch, &material);
        const InstancedPropertyRecord& color = Record("_Color");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(float(i), At<float>(color, i)) << i;
        // Nodes without a sheet of their own take the material's value.
        for (int i = 5; i < 10; ++i)
            EXPECT_EQ(9.0f, At<float>(color, i)) << i;
    }

    TEST_F(PackingTest, SpriteValuesOnAMeshNodeWarnAndStayUnwritten)
    {
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb{};
        cb.nameID = Name("VeltoInstancing_Sprite");
        cb.kind = GpuProgramParameters::kConstantBufferInstancing;
        cb.size = 240;
        // One element is 24 bytes: two flip floats at 0 and four colour floats at 8. Ten elements
        // make the 240 bytes.
        GpuProgramParameters::StructParameter sprite{Name("SpriteArray"), 0, 24, 10, {}};
        sprite.members.push_back({Name("velto_SpriteFlipArray"), 0, 0, 1, 2});
        sprite.members.push_back({Name("velto_SpriteRendererColorArray"), 8, 0, 1, 4});
        cb.structs.push_back(sprite);
        program.m_ConstantBuffers.push_back(cb);
        Build(program);
        // Flip and colour are fused into one group that carries the flip's bit.
        ASSERT_EQ(1u << kInstancedSpriteFlip, layout.groupMask);
        NodeBatch batch(2);
        GfxLogCapture log;
        PackNodes(batch);
        EXPECT_TRUE(log.Contains("Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are undefined."));
        // Every byte still has the fill value, so the whole group was skipped, not just the flip.
        for (uint8_t byte : block)
            ASSERT_EQ(0xCD, byte);

        // A sprite renderer's nodes pack flip and colour.
        CameraServices services = GetCameraServices();
        // Installed after the first packing, so the same nodes now count as sprites and their
        // nodeData is read.
        services.isSpriteRendererNode = [](const RenderNode&) { return true; };
        InstallCameraServices(services);
        // Each item is a colour followed by the x and y flips. A set flip packs as -1 and a clear
        // one as 1, so the first gives (-1, 1) and the second (1, -1).
        SpriteInstanceData data[2] = {{{1, 0, 0, 1}, 1, 0}, {{0, 1, 0, 1}, 0, 1}};
        batch.queue.GetNode(0).nodeData = &data[0];
        batch.queue.GetNode(1).nodeData = &data[1];
        PackNodes(batch);
        const InstancedPropertyRecord& flip = Record("velto_SpriteFlipArray");
        EXPECT_EQ(-1.0f, At<float>(flip, 0, 0));
        EXPECT_EQ(1.0f, At<float>(flip, 0, 1));
        EXPECT_EQ(-1.0f, At<float>(flip, 1, 1));
        EXPECT_EQ(1.0f, At<float>(flip, 1, 3));  // the colour's green follows the flip
    }

    TEST_F(PackingTest, AHalfLODFadeIsUnhandledOnEveryPacking)
    {
        Build(MakeProgram({{"velto_LODFadeArray", 3, 1, 1}}, 10));
        NodeBatch batch(1);
        for (int round = 0; round < 2; ++round)
        {
            // A new capture for each round keeps the first message from satisfying the second
            // check, which shows that the warning is not limited to one time.
            GfxLogCapture log;
            PackNodes(batch);
            EXPECT_TRUE(log.Contains("Instancing: Unhandled property 'velto_LODFade'. Values are undefined.")) << round;
        }
        EXPECT_EQ(0xCD, block[0]);
    }

    TEST_F(PackingTest, SheetArraysCoverTheirLengthAndTheMaterialTheRest)
    {
        Build(MakeProgram({{"_Color", 0, 1, 4}, {"velto_ProbesOcclusionArray", 0, 1, 4}}, 1000));
        ShaderPropertySheet sheet(kMemTempAlloc);
        std::vector<Vector4f> colors(600);
        // Red holds the instance number, so a wrong source index shows up directly in the
        // comparison.
        for (int i = 0; i < 600; ++i)
            colors[size_t(i)] = Vector4f(float(i), 0, 0, 1);
        (void)sheet.SetArray(Name("_Color"), kShaderPropertyVector, colors.data(), 600);
        ShaderPropertySheet material(kMemTempAlloc);
        material.SetVector(Name("_Color"), Vector4f(-1, -1, -1, -1), 0);
        InstancedProbeData probes;
        probes.sheet = &sheet;
        // Two chunks of 500.
        for (uint32_t first : {0u, 500u})
        {
            // The source starts at first, but the values are written from the beginning of the
            // block, so instance 500 is read back at index 0.
            PackInstancedPropertiesFromSheet(layout.records.data(), int(layout.records.size()), layout.groupMask, blocks, first, 500, &material, probes);
            const InstancedPropertyRecord& color = Record("_Color");
            for (uint32_t k = 0; k < 500; ++k)
            {
                const uint32_t instance = first + k;
                // The second chunk crosses the end of the sheet's array: indices 0 to 99 are
                // instances 500 to 599, and from index 100 on the material's -1 applies.
                ASSERT_EQ(instance < 600 ? float(instance) : -1.0f, At<float>(color, int(k))) << instance;
            }
            // No sheet has an occlusion value, so it falls back to ones instead of zeros.
            EXPECT_EQ(1.0f, At<float>(Record("velto_ProbesOcclusion"), 499, 2));
        }
    }

    // ---- Drawing ----

    struct InstancingDevice : BufferTestDevice
    {
        struct Upload
        {
            std::vector<uint64_t> ids;
            std::vector<int> sizes;
        };
        std::vector<Upload> uploads;
        struct Resize
        {
            std::vector<uint64_t> from, to;
            int instances;
        };
        std::vector<Resize> resizes;
        std::vector<float> baseInstances;
        std::vector<uint8_t> lastBlock;

        void SetConstantBuffers(const uint64_t* current, const uint64_t* wanted, int count, int instances) override
        {
            // Copies both id lists, since the arrays are the caller's. Comparing from with to
            // shows the change in size.
            resizes.push_back({std::vector<uint64_t>(current, current + count), std::vector<uint64_t>(wanted, wanted + count), instances});
        }
        void UpdateConstantBuffersFromMemory(JobFence& fence, void* const* blocks, const uint64_t* ids, const int* sizes, int count) override
        {
            uploads.push_back({std::vector<uint64_t>(ids, ids + count), std::vector<int>(sizes, sizes + count)});
            // Keeps a copy of the first block, because the caller's memory need not outlast the
            // call. An upload without buffers leaves the previous copy in place.
            if (count > 0)
                lastBlock.assign(static_cast<const uint8_t*>(blocks[0]), static_cast<const uint8_t*>(blocks[0]) + sizes[0]);
            GfxDevice::UpdateConstantBuffersFromMemory(fence, blocks, ids, sizes, count);
        }
        // Picks the base instance value out of the sheet; sheets without that property add nothing
        // to the list.
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            const int offset = sheet.FindFloatProperty(GetBaseInstanceIDName());
            if (offset >= 0)
                baseInstances.push_back(*reinterpret_cast<const float*>(sheet.GetValueBytes() + offset));
        }
    };

    int s_DrawBufferCalls = 0;
    // Puts the node's mesh into the index count, so a draw shows which geometry it used: mesh 1
    // gives 6 indices and mesh 2 gives 12. The counter tells how often geometry was fetched.
    int GetTestDrawBuffers(const RenderNode& node, uint32_t, int subMesh, MeshDrawBuffers& buffers, DrawBuffersRange& range)
    {
        ++s_DrawBufferCalls;
        buffers.streamCount = 1;
        range.indexCount = 6 * node.meshID;
        range.firstIndexByte = uint32_t(subMesh);
        return 1;
    }

    struct DrawingTest : PackingTest
    {
        void SetUp() override
        {
            PackingTest::SetUp();
            SetGfxDeviceForTests(&device);
            if (!IsJobQueueCreated())
                CreateJobQueue("Test Job System", "Worker Thread", 2);
            s_DrawBufferCalls = 0;
        }
        // Ends the jobs first, then detaches the device, which is a member and is destroyed with
        // the fixture.
        void TearDown() override
        {
            if (IsJobQueueCreated())
                DestroyJobSystem();
            SetGfxDeviceForTests(nullptr);
            PackingTest::TearDown();
        }
        // Waits for the queue's fences, so uploads and draws can be checked as soon as this
        // returns.
        void Draw(NodeBatch& batch)
        {
            DrawInstancedBatch(layout, batch.queue, batch.entries.data(), int(batch.entries.size()), 1, &GetTestDrawBuffers);
            batch.queue.WaitForFences();
        }
        InstancingDevice device;
    };

    TEST_F(DrawingTest, InstancesGoOutInChunksOfTheInstancesPerDraw)
    {
        Build(MakeProgram({{"velto_ObjectToWorldArray", 0, 4, 4}}, 500));
        NodeBatch batch(1200);
        Draw(batch);
        ASSERT_EQ(3u, device.draws.size());
        EXPECT_EQ(500u, device.draws[0].ranges[0].instanceCount);
        EXPECT_EQ(500u, device.draws[1].ranges[0].instanceCount);
        EXPECT_EQ(200u, device.draws[2].ranges[0].instanceCount);
        // The value is the run's first instance within its chunk plus one half. Each chunk is
        // packed from the start of the block, so it is 0.5 for all three.
        EXPECT_EQ(std::vector<float>({0.5f, 0.5f, 0.5f}), device.baseInstances);
        ASSERT_EQ(3u, device.uploads.size());
        // The last upload covers its 200 instances, 12,800 bytes, not the 32,000 of a full chunk.
        EXPECT_EQ(int(199 * 64 + 64), device.uploads[2].sizes[0]);
        EXPECT_EQ(1, s_DrawBufferCalls);  // chunks alone do not fetch the buffers again
        // Buffers of a fixed length keep their declared size, even for the short last chunk.
        EXPECT_TRUE(device.resizes.empty());
    }

    TEST_F(DrawingTest, RunsSplitWhereTheGeometryChanges)
    {
        Build(MakeProgram({{"velto_ObjectToWorldArray", 0, 4, 4}}, 500));
        NodeBatch batch(5);
        // Nodes 0 and 1 keep mesh 1, so the geometry changes once, at instance 2.
        for (int i = 2; i < 5; ++i)
            batch.queue.GetNode(i).meshID = 2;
        Draw(batch);
        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ(2u, device.draws[0].ranges[0].instanceCount);
        EXPECT_EQ(0u, device.draws[0].ranges[0].firstInstance);
        EXPECT_EQ(3u, device.draws[1].ranges[0].instanceCount);
        EXPECT_EQ(2u, device.draws[1].ranges[0].firstInstance);
        EXPECT_EQ(12u, device.draws[1].ranges[0].indexCount);
        // The second run starts at instance 2 of the same block, hence 2 + 0.5.
        EXPECT_EQ(std::vector<float>({0.5f, 2.5f}), device.baseInstances);
        // All five instances fit in one chunk, so both runs read from a single upload and differ
        // in their first instance.
        EXPECT_EQ(1u, device.uploads.size());
        EXPECT_EQ(2, s_DrawBufferCalls);
    }

    TEST_F(DrawingTest, VariableCountBuffersAreSizedByTheCapabilities)
    {
        // Expectations for 45 instances: the count passed to the device, the count that sets the
        // buffer size, and whether that size is raised to a multiple of 2048 bytes.
        const struct
        {
            uint32_t caps;
            uint32_t told;
            uint32_t sizedFor;
            bool rounded;
        } cases[] = {
            {kInstancingVariableCount | kInstancingRoundedTo32, 64, 64, true},
            {kInstancingVariableCount | kInstancingExactBufferSize, 45, 45, false},
            {kInstancingVariableCount, 45, 45, true},
        };
        for (const auto& c : cases)
        {
            // 64-byte elements: 1000 fit in 64,000 bytes.
            SetInstancingCapsForTests(kInstancingSupported | c.caps, 64000);
            GpuProgramParameters program;
            GpuProgramParameters::ConstantBuffer cb{};
            cb.nameID = Name("VeltoInstancing_Props");
            cb.kind = GpuProgramParameters::kConstantBufferInstancing;
            cb.size = 128;
            GpuProgramParameters::StructParameter props{Name("PropsArray"), 0, 64, 2, {}};
            props.members.push_back({Name("velto_ObjectToWorldArray"), 0, 0, 4, 4});
            cb.structs.push_back(props);
            program.m_ConstantBuffers.push_back(cb);
            Build(program);
            ASSERT_TRUE(layout.variableCount);
            ASSERT_EQ(1000u, layout.instancesPerDraw);
            // The device is shared by the cases, so the records of the previous one are dropped.
            device.resizes.clear();
            device.uploads.clear();
            NodeBatch batch(45);
            Draw(batch);
            // A draw resizes twice: to the chunk's size before the upload and back to the declared
            // size afterwards.
            ASSERT_EQ(2u, device.resizes.size());
            const uint32_t bytes = c.sizedFor * 64;
            // 45 instances are 2,880 bytes, which the exact case keeps and the last case raises to
            // 4,096. With 64 instances the size is 4,096 already, so those two cases differ only
            // in the count they pass.
            const uint32_t expected = c.rounded ? (bytes + 2047) / 2048 * 2048 : bytes;
            EXPECT_EQ(c.told, uint32_t(device.resizes[0].instances)) << c.caps;
            EXPECT_EQ(expected, uint32_t(device.resizes[0].to[0] >> 32)) << c.caps;
            EXPECT_EQ(layout.buffers[0], device.resizes[0].from[0]);
            // The upload must name the resized buffer, though it sends just the 2,880 bytes in
            // use.
            EXPECT_EQ(device.resizes[0].to[0], device.uploads[0].ids[0]);
            EXPECT_EQ(45 * 64, device.uploads[0].sizes[0]);
            // Back to the declared size.
            EXPECT_EQ(layout.buffers[0], device.resizes[1].to[0]);
            // An instance count of 0 goes with the return to the declared size.
            EXPECT_EQ(0, device.resizes[1].instances);
        }
    }

    TEST_F(DrawingTest, ALayoutThatHoldsNoInstanceDrawsNothing)
    {
        // The struct below starts at byte 2048, past this limit of 1024, so not even one element
        // fits.
        SetInstancingCapsForTests(kInstancingSupported | kInstancingVariableCount, 1024);
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb{};
        cb.nameID = Name("VeltoInstancing_Props");
        cb.kind = GpuProgramParameters::kConstantBufferInstancing;
        cb.size = 4096;
        GpuProgramParameters::StructParameter props{Name("PropsArray"), 2048, 64, 2, {}};
        props.members.push_back({Name("_Color"), 0, 0, 1, 4});
        cb.structs.push_back(props);
        program.m_ConstantBuffers.push_back(cb);
        Build(program);
        ASSERT_EQ(0u, layout.instancesPerDraw);
        NodeBatch batch(3);
        // The capture starts after Build, so the message must come from a draw.
        GfxLogCapture log;
        Draw(batch);
        ShaderPropertySheet sheet(kMemTempAlloc);
        Matrix4x4f matrices[2];
        (void)sheet.SetArray(Name("velto_ObjectToWorldArray"), kShaderPropertyMatrix, matrices, 2);
        // The sheet path must stop as the node path does, before any upload or draw.
        DrawInstancedFromPropertySheet(layout, sheet, MeshDrawBuffers(), DrawBuffersRange());
        EXPECT_TRUE(device.draws.empty());
        EXPECT_TRUE(device.uploads.empty());
        EXPECT_TRUE(log.Contains("cannot hold a single instance"));
    }

    TEST_F(DrawingTest, ASheetDrawDrawsOneInstancePerMatrixAndPassesUninstancedValues)
    {
        GpuProgramParameters program = MakeProgram({{"velto_ObjectToWorldArray", 0, 4, 4}}, 2);
        // Not part of the instancing buffer, so it reaches the shader as an ordinary value.
        program.m_Values.push_back(Array("_Glossiness", 0, 0, 0, 1, 1));
        Build(program);
        ShaderPropertySheet sheet(kMemTempAlloc);
        Matrix4x4f matrices[3];
        for (int i = 0; i < 3; ++i)
        {
            matrices[i].SetIdentity();
            matrices[i].m_Data[12] = float(i);
        }
        (void)sheet.SetArray(Name("velto_ObjectToWorldArray"), kShaderPropertyMatrix, matrices, 3);
        sheet.SetFloat(Name("_Glossiness"), 0, 0.25f);
        DrawInstancedFromPropertySheet(layout, sheet, MeshDrawBuffers(), DrawBuffersRange());
        // The instance count comes from the length of the matrix array: three matrices at two per
        // draw make draws of 2 and 1.
        ASSERT_EQ(2u, device.draws.size());
        EXPECT_EQ(2u, device.draws[0].ranges[0].instanceCount);
        EXPECT_EQ(1u, device.draws[1].ranges[0].instanceCount);
        // 64 bytes is one matrix, so this matches the second chunk; the first holds two matrices,
        // 128 bytes.
        EXPECT_EQ(1, device.CountCalls("UpdateConstantBuffer " + std::to_string(Name("VeltoInstancing_Props")) + " 64"));
    }

    TEST_F(DrawingTest, TheDefaultFillPacksOneInstanceOfDefaultsInVariableModeOnly)
    {
        Build(MakeProgram({{"velto_ObjectToWorldArray", 0, 4, 4}}, 10));
        // With a fixed count there is nothing to fill: the call returns false and uploads nothing.
        EXPECT_FALSE(FillDefaultInstanceConstantBuffers(layout));
        EXPECT_TRUE(device.uploads.empty());

        // Has to come before the next Build, which then gives a layout with a variable count.
        SetInstancingCapsForTests(kInstancingSupported | kInstancingVariableCount | kInstancingExactBufferSize, 4096);
        GpuProgramParameters program;
        GpuProgramParameters::ConstantBuffer cb{};
        cb.nameID = Name("VeltoInstancing_Props");
        cb.kind = GpuProgramParameters::kConstantBufferInstancing;
        cb.size = 192;
        // One element is 96 bytes: the matrix at 0, occlusion at 64 and the tint at 80.
        GpuProgramParameters::StructParameter props{Name("PropsArray"), 0, 96, 2, {}};
        props.members.push_back({Name("velto_ObjectToWorldArray"), 0, 0, 4, 4});
        props.members.push_back({Name("velto_ProbesOcclusionArray"), 64, 0, 1, 4});
        props.members.push_back({Name("_Tint"), 80, 0, 1, 4});
        cb.structs.push_back(props);
        program.m_ConstantBuffers.push_back(cb);
        Build(program);
        // The last member starts at 80, and 4,016 / 96 is 41.8, so 41 instances fit.
        ASSERT_EQ((4096u - 80) / 96, layout.instancesPerDraw);
        EXPECT_TRUE(FillDefaultInstanceConstantBuffers(layout));
        ASSERT_EQ(1u, device.uploads.size());
        // Forty whole elements plus the last one up to the end of its tint, 80 + 16, make 3,936
        // bytes.
        EXPECT_EQ(int(40 * 96 + 80 + 16), device.uploads[0].sizes[0]);  // sized for the instances per draw
        // Fatal on purpose, as the copy below reads 96 bytes, the 24 floats of the first element.
        ASSERT_GE(device.lastBlock.size(), 96u);
        float values[24];
        std::memcpy(values, device.lastBlock.data(), sizeof(values));
        EXPECT_EQ(1.0f, values[0]);   // the identity
        EXPECT_EQ(0.0f, values[1]);
        EXPECT_EQ(1.0f, values[15]);
        EXPECT_EQ(1.0f, values[16]);  // occlusion ones
        EXPECT_EQ(1.0f, values[19]);
        EXPECT_EQ(0.0f, values[20]);  // other values zeros
        EXPECT_EQ(0.0f, values[23]);
    }
}
