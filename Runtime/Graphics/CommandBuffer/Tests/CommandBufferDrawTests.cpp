// Draw commands over real shaders, materials and meshes on a device double that records which pass's
// program each draw used: the draw entries become nodes of the caller's queue, DrawMesh draws every
// pass or the one asked for, and an invalid pass or a material without instancing draws nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace command_buffer_draw_tests
{
    // A program that remembers its source, so a draw can tell which pass it came from.
    class TaggedProgram : public GpuProgram
    {
    public:
        // The full source handed to CreateTaggedProgram. PassOf searches it for the tag that
        // ShaderOfPasses wrote.
        std::string text;
    };

    // Installed as the createGLSLProgram service, so each shader built by the fixture gets a
    // TaggedProgram. PassOf's downcast relies on this.
    GpuProgram* CreateTaggedProgram(const void* data, size_t size, GpuProgramCreationParams& params)
    {
        TaggedProgram* program = VELTO_NEW(TaggedProgram, kMemGfxDevice);
        program->text.assign(static_cast<const char*>(data), size);
        // Declares position as the only vertex input, which matches the fixture's mesh, as that
        // has positions and no other channel.
        params.vertexChannelMask = 1 << kShaderChannelVertex;
        // Only a source tagged PASSI gets an instancing buffer. PASS0 and PASS1 programs report no
        // parameters here.
        if (program->text.find("PASSI") != std::string::npos)
        {
            // The instanced pass reads four object-to-world matrices per draw from its instancing
            // buffer.
            GpuProgramParameters& parameters = *AllocateOutputParameters(params);
            GpuProgramParameters::ConstantBuffer cb{};
            cb.nameID = ShaderPropertyNameToID("VeltoInstancing_Props");
            cb.kind = GpuProgramParameters::kConstantBufferInstancing;
            cb.values.push_back({ShaderPropertyNameToID("velto_ObjectToWorldArray"), 0, 4, 0, 4, 4, 1});
            // Four matrices of sixteen 4-byte floats, 4 * 64 = 256 bytes. This array length is
            // what limits a draw to four instances in the chunking test.
            cb.size = 4 * 64;
            parameters.m_ConstantBuffers.push_back(cb);
        }
        return program;
    }

    // Returns the five characters from "PASS" on, so a source holding "// PASS1" gives "PASS1". A
    // null program gives "none" and a source without a tag gives "?". The static_cast is unchecked
    // and holds only for programs made by CreateTaggedProgram.
    std::string PassOf(const GpuProgram* program)
    {
        const TaggedProgram* tagged = static_cast<const TaggedProgram*>(program);
        if (tagged == nullptr)
            return "none";
        const size_t at = tagged->text.find("PASS");
        return at == std::string::npos ? "?" : tagged->text.substr(at, 5);
    }

    // Records the pass of the vertex program bound at each draw.
    class DrawDevice : public BufferTestDevice
    {
    public:
        // One entry per DrawBuffers call, in call order. Procedural draws are kept apart in
        // proceduralDraws.
        std::vector<std::string> drawnPasses;
        // The vertex program of the latest SetShadersThreadable call. Draws read it when they
        // arrive, so a draw is credited to whichever pass was bound last.
        const GpuProgram* bound = nullptr;
        void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const*, const uint8_t* const*) override
        {
            bound = programs[kShaderVertex];
        }
        // Sub-programs go at once (the test device would keep them).
        void DestroySubProgram(void* subProgram) override
        {
            // The service is optional, so a table without it leaves the sub-program alone.
            if (GetGfxDeviceServices().destroySubProgram != nullptr)
                GetGfxDeviceServices().destroySubProgram(subProgram);
        }
        // Procedural draws: the pass, topology and vertex count, and the world matrix's type.
        std::vector<std::string> proceduralDraws;
        // Starts at -1 so that a test can tell a type that was set from none at all.
        int lastTransformType = -1;
        void DrawNullGeometry(GfxPrimitiveType topology, int count, int) override
        {
            // Gives strings such as "PASS0 3 6": the pass, the topology as a number and the vertex
            // count.
            proceduralDraws.push_back(PassOf(bound) + " " + std::to_string(int(topology)) + " " + std::to_string(count));
        }
        void SetWorldMatrixAndType(const Matrix4x4f& matrix, int type) override
        {
            lastTransformType = type;
            BufferTestDevice::SetWorldMatrixAndType(matrix, type);
        }
        // Holds the address and no copy of the sheet, so a test can check which sheet object was
        // bound. It may be read only while that sheet lives.
        const ShaderPropertySheet* sharedSheet = nullptr;
        void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override { sharedSheet = &sheet; }
        // The "_MainTex_ST" of every copied sheet (a blit's), when it has one.
        std::vector<Vector4f> mainTexST;
        void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
        {
            // A negative index means the sheet has no such vector. Those sheets add nothing to
            // mainTexST, so its size counts only the sheets that carry one.
            const int index = sheet.FindPropertyIndex(ShaderPropertyNameToID("_MainTex_ST"), kShaderPropertyVector);
            if (index >= 0)
                mainTexST.push_back(*sheet.GetVectorValue(index));
            BufferTestDevice::SetShaderPropertiesCopied(sheet);
        }
        void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration* declaration) override
        {
            // The pass is noted before the call goes on to the base device, so drawnPasses has one
            // entry for each forwarded draw and the two can be compared by index.
            drawnPasses.push_back(PassOf(bound));
            BufferTestDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration);
        }
    };

    // Builds one sub-shader with one pass per tag, in the order given, so the tag's position in
    // the list is its pass index. Each pass has a single variant.
    contentbuilder::ShaderAssetDescription ShaderOfPasses(const char* name, std::initializer_list<const char*> tags)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        contentbuilder::ShaderSubShaderDescription subShader;
        for (const char* tag : tags)
        {
            contentbuilder::ShaderPassDescription pass;
            contentbuilder::ShaderVariantDescription variant;
            // The tag goes into the source as a comment line, "// PASS0" for example. It has no
            // effect on the GLSL but survives in the text that CreateTaggedProgram receives.
            variant.programText = std::string("#version 300 es\n// ") + tag + "\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                                  "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
            variant.channels = {{kShaderChannelVertex, 0}};
            pass.variants = {variant};
            subShader.passes.push_back(pass);
        }
        description.subShaders.push_back(subShader);
        return description;
    }

    // Builds a real shader, material and mesh over DrawDevice for each test. SetUp changes global
    // state (services, device, capabilities, logged-once messages), and TearDown puts back or
    // resets the services, device and capabilities.
    class CommandBufferDraws : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InstallShaderAssetLayer();
            InstallMaterialsLayer();
            InitializeShaderPropertyNames();
            RegisterBuiltinShaderKeywords();
            RegisterBuiltinShaderTags();
            // Starts from a copy of the current table, so replacing createGLSLProgram leaves the
            // other services as they were.
            GfxDeviceServices services = GetGfxDeviceServices();
            services.createGLSLProgram = &CreateTaggedProgram;
            InstallGfxDeviceServices(services);
            SetGfxDeviceForTests(&device);
            // Saved before the two changes below, so TearDown can restore the global capabilities
            // whole.
            savedCaps = GetGraphicsCaps();
            // Lists the content builder's program type as the only supported one, so the shaders
            // built here have a type the device accepts.
            GetGraphicsCaps().supportedGLSLProgramTypes[0] = int(contentbuilder::kShaderBlobProgramType);
            GetGraphicsCaps().supportedGLSLProgramTypeCount = 1;
            if (!LoggedOnceMessagesExist())
                CreateLoggedOnceMessages();
            // Without this, a message logged once by an earlier test would stay suppressed, and
            // AnInvalidPassIsReportedOnceAndDrawsNothing would count zero instead of one.
            ClearLoggedOnceMessages();

            shader = BuildShader(ShaderOfPasses("Test/TwoPasses", {"PASS0", "PASS1"}));
            material = Material::CreateMaterial(shader, 0);

            mesh = CreateObjectOfType<Mesh>();
            // A single triangle with positions only, the one channel the programs read.
            const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
            EXPECT_TRUE(mesh->SetVertices(positions, 3));
            const uint32_t indices[3] = {0, 1, 2};
            mesh->SetSubMeshCount(1, false);
            EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, true, 0));
        }
        void TearDown() override
        {
            // The nodes hold mesh data until they are released, so they must go before the mesh is
            // deleted.
            queue.ReleaseNodes();
            for (RenderingCommandBuffer* buffer : buffers)
            {
                // A test that deletes its own objects early has already cleaned its buffer, so
                // this can be the second cleanup of the same buffer. Release then gives up the
                // fixture's reference.
                buffer->CleanupAfterExecution();
                buffer->Release();
            }
            DeleteEngineObject(mesh);
            DeleteEngineObject(material);
            DeleteEngineObject(shader);
            SetGfxDeviceForTests(nullptr);
            GetGraphicsCaps() = savedCaps;
            // Reset only after the shader is gone, because the device's DestroySubProgram looks
            // its function up in this table.
            ResetGfxDeviceServices();
            ResetShaderAssetServices();
        }
        // The program blob and the parsed form come from the same description, so they agree with
        // each other. Both must be filled in before AfterReload and AwakeAfterLoad run. The caller
        // deletes the shader.
        static Shader* BuildShader(const contentbuilder::ShaderAssetDescription& description)
        {
            const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
            Shader* built = CreateObjectOfType<Shader>();
            built->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
            contentbuilder::FillSerializedShader(description, *built->GetParsedForm());
            built->AfterReload();
            built->AwakeAfterLoad(kDidLoadFromDisk);
            return built;
        }
        // The fixture keeps the buffer and releases it in TearDown, so tests must not release it
        // themselves.
        RenderingCommandBuffer* NewBuffer(const char* name)
        {
            buffers.push_back(RenderingCommandBuffer::Create(kMemRenderer));
            buffers.back()->SetName(name);
            return buffers.back();
        }
        // The queue is the fixture's own, so draw nodes outlive the call and tests can inspect
        // them afterwards.
        void Execute(RenderingCommandBuffer& buffer) { buffer.ExecuteCommandBuffer(passContext, &queue, false, nullptr, 3, nullptr); }

        DrawDevice device;
        GraphicsCaps savedCaps;
        ShaderPassContext passContext;
        RenderNodeQueue queue{kMemTempAlloc};
        Shader* shader = nullptr;
        Material* material = nullptr;
        Mesh* mesh = nullptr;
        std::vector<RenderingCommandBuffer*> buffers;
    };

    TEST_F(CommandBufferDraws, DrawMeshDrawsEveryPassInOrderOrTheOneAsked)
    {
        RenderingCommandBuffer* buffer = NewBuffer("Draws");
        buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, -1, nullptr);
        // The first entry asks for pass -1 and gives PASS0 and PASS1. This one asks for pass 1 and
        // gives a second PASS1, so two entries make three draws.
        buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 1, nullptr);
        Execute(*buffer);
        EXPECT_EQ(device.drawnPasses, (std::vector<std::string>{"PASS0", "PASS1", "PASS1"}));
        // One node per draw entry, each holding the mesh's data until the queue lets it go.
        ASSERT_EQ(queue.GetNodeCount(), 2);
        EXPECT_NE(queue.GetNode(0).nodeData, nullptr);
        EXPECT_NE(queue.GetNode(0).cleanupCallback, nullptr);
    }

    TEST_F(CommandBufferDraws, AnInvalidPassIsReportedOnceAndDrawsNothing)
    {
        RenderingCommandBuffer* buffer = NewBuffer("Draws");
        // The shader has passes 0 and 1 only, so 7 is out of range.
        buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 7, nullptr);
        // One capture spans both executions. The pass is invalid both times, but the message may
        // appear only once.
        LogMessageCapture log;
        Execute(*buffer);
        Execute(*buffer);
        EXPECT_TRUE(device.drawnPasses.empty());
        int count = 0;
        for (const std::string& message : log.messages)
            count += message == "RenderingCommandBuffer: invalid pass index 7 in DrawMesh";
        EXPECT_EQ(count, 1);
    }

    TEST_F(CommandBufferDraws, EntriesWhoseObjectsAreGoneOrLackInstancingDrawNothing)
    {
        RenderingCommandBuffer* buffer = NewBuffer("Draws");
        buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, material, 0, -1, nullptr);
        buffer->AddDrawMesh(Matrix4x4f::identity, mesh, nullptr, 0, -1, nullptr);
        Execute(*buffer);
        EXPECT_TRUE(device.drawnPasses.empty());
        // A missing mesh or material does not remove the entry's node. Both entries get one, and
        // the first has no cleanup callback because there is no mesh data to let go.
        ASSERT_EQ(queue.GetNodeCount(), 2);
        EXPECT_EQ(queue.GetNode(0).cleanupCallback, nullptr);

        // An instanced entry of a material without instancing gets no node.
        material->SetName("Plain");
        RenderingCommandBuffer* instanced = NewBuffer("Instanced");
        instanced->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, -1, nullptr);
        // Sets the flag straight on the recorded entry, which GetDrawEntries exposes as const. It
        // is what turns this plain DrawMesh entry into an instanced one.
        const_cast<CommandDrawEntry&>(instanced->GetDrawEntries()[0]).flags = 1;
        LogMessageCapture log;
        Execute(*instanced);
        EXPECT_TRUE(device.drawnPasses.empty());
        int count = 0;
        for (const std::string& message : log.messages)
            count += message == "CommandBuffer: material 'Plain' cannot be used with DrawMeshInstanced because it doesn't enable instancing.";
        EXPECT_EQ(count, 1);
    }

    TEST_F(CommandBufferDraws, DrawMeshInstancedDrawsTheSheetsInstancesInChunksOfTheLayout)
    {
        // The sheet's values are packed on the job system, as in the player.
        if (!IsJobQueueCreated())
            CreateJobQueue("Test Job System", "Worker Thread", 2);
        // This local savedCaps hides the fixture's member of the same name. It holds only the
        // instancing setting, while TearDown still restores the graphics capabilities from the
        // member.
        const uint32_t savedCaps = GetInstancingCaps(), savedSize = GetMaxInstancingBufferSize();
        // The limit of 16384 is far above the 256 bytes the program declares, so the four-element
        // array decides the chunk size here, not the limit.
        SetInstancingCapsForTests(kInstancingSupported, 16384);
        Shader* instancedShader = BuildShader(ShaderOfPasses("Test/Instanced", {"PASSI"}));
        Material* instancedMaterial = Material::CreateMaterial(instancedShader, 0);
        // The material must enable instancing, or the command would be turned away as the "Plain"
        // material is in the test above.
        instancedMaterial->SetEnableInstancingVariants(true);

        // Six matrices in the sheet; the program's buffer holds four instances a draw.
        ShaderPropertySheet sheet(kMemTempAlloc);
        // Six is deliberately not a multiple of four, so the last chunk is a partial one: 4 + 2.
        std::vector<Matrix4x4f> matrices(6, Matrix4x4f::identity);
        sheet.SetArray(ShaderPropertyNameToID("velto_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(), 6);
        RenderingCommandBuffer* buffer = NewBuffer("Instanced");
        // The entry of a DrawMesh, reused by a DrawMeshInstanced of the same material and sheet.
        buffer->AddDrawMesh(Matrix4x4f::identity, mesh, instancedMaterial, 0, 7, &sheet);
        const_cast<CommandDrawEntry&>(buffer->GetDrawEntries()[0]).flags = 1;
        const CommandDrawMeshInstanced instanced{0, 0, -1, 0, 0};
        // Appended after the DrawMesh command, so it runs second. That DrawMesh asks for pass 7 of
        // a one-pass shader and draws nothing, which leaves both recorded draws to this command.
        std::memcpy(buffer->AppendCommand(kRenderCommandDrawMeshInstanced, sizeof(instanced)), &instanced, sizeof(instanced));
        LogMessageCapture quiet;  // the DrawMesh's pass 7
        Execute(*buffer);
        ASSERT_EQ(device.draws.size(), 2u);
        EXPECT_EQ(device.draws[0].ranges[0].instanceCount, 4u);
        EXPECT_EQ(device.draws[1].ranges[0].instanceCount, 2u);
        EXPECT_EQ(device.drawnPasses, (std::vector<std::string>{"PASSI", "PASSI"}));
        // The instancing keywords hold for the command only.
        EXPECT_FALSE(passContext.keywords.IsEnabled(kKeywordInstancingOn));

        // The material and shader are deleted at the end of this test, before TearDown runs, so
        // the buffer and the nodes have to let go of them now.
        buffer->CleanupAfterExecution();
        queue.ReleaseNodes();
        // TearDown calls ReleaseNodes again. Emptying the array leaves it no node to release
        // twice.
        queue.GetNodeArray().clear();
        DeleteEngineObject(instancedMaterial);
        DeleteEngineObject(instancedShader);
        SetInstancingCapsForTests(savedCaps, savedSize);
        DestroyJobSystem();
    }

    TEST_F(CommandBufferDraws, AMaterialBlitIgnoresTheRecordedScaleAndOffset)
    {
        contentbuilder::ShaderAssetDescription description = ShaderOfPasses("Test/Blit", {"PASS0"});
        contentbuilder::ShaderPropertyDescription mainTex;
        // ShaderOfPasses declares no properties, so the blit's source texture property is added by
        // hand.
        mainTex.name = "_MainTex";
        mainTex.type = 4;
        description.properties = {mainTex};
        Shader* blitShader = BuildShader(description);
        Material* blitMaterial = Material::CreateMaterial(blitShader, 0);
        Texture2D* source = CreateObjectOfType<Texture2D>();

        RenderingCommandBuffer* buffer = NewBuffer("Blit");
        // Neither pair matches the defaults. If the recorded values were used, the check below
        // would see (2, 3, 0.5, 0.25) instead of (1, 1, 0, 0).
        const float scale[2] = {2.0f, 3.0f}, offset[2] = {0.5f, 0.25f};
        const RenderTargetIdentifier from{20, -1, source->GetInstanceID()}, to{1, -1, 0};
        buffer->AddBlit(from, to, blitMaterial, 0, scale, offset);
        Execute(*buffer);
        ASSERT_EQ(device.mainTexST.size(), 1u);
        EXPECT_EQ(device.mainTexST[0], Vector4f(1, 1, 0, 0));

        // Cleaned up before the source, material and shader that the buffer refers to are deleted.
        buffer->CleanupAfterExecution();
        DeleteEngineObject(source);
        DeleteEngineObject(blitMaterial);
        DeleteEngineObject(blitShader);
    }

    TEST_F(CommandBufferDraws, DrawRendererDrawsThroughTheRenderersOwnNode)
    {
        MeshRenderer* renderer = CreateObjectOfType<MeshRenderer>();
        renderer->Reset();
        renderer->SetSharedMeshID(mesh->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material->GetInstanceID());

        RenderingCommandBuffer* buffer = NewBuffer("Renderer");
        // The entry of a DrawMesh (whose own pass 7 draws nothing), pointed at the renderer.
        buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, material, 0, 7, nullptr);
        CommandDrawEntry& entry = const_cast<CommandDrawEntry&>(buffer->GetDrawEntries()[0]);
        // The entry has no mesh, so the draw can only come from the renderer, which supplies the
        // mesh set on it above.
        entry.rendererID = renderer->GetInstanceID();
        const CommandDrawRenderer command{0, 0, 1, 0};
        std::memcpy(buffer->AppendCommand(kRenderCommandDrawRenderer, sizeof(command)), &command, sizeof(command));
        LogMessageCapture quiet;
        Execute(*buffer);
        // The renderer's draw uses pass 1 from the DrawRenderer command, not the 7 stored in the
        // entry.
        EXPECT_EQ(device.drawnPasses, (std::vector<std::string>{"PASS1"}));
        // Two commands share one draw entry, so there is one node, and it carries the renderer's
        // ID.
        ASSERT_EQ(queue.GetNodeCount(), 1);
        EXPECT_EQ(queue.GetNode(0).rendererInstanceID, renderer->GetInstanceID());

        buffer->CleanupAfterExecution();
        // The node refers to the renderer deleted just below, so it is released first.
        queue.ReleaseNodes();
        queue.GetNodeArray().clear();
        DeleteEngineObject(renderer);
    }

    TEST_F(CommandBufferDraws, DrawProceduralDrawsEveryPassWithTheRecordedSheetAndNoNode)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(ShaderPropertyNameToID("_Procedural"), 0, 1.0f);
        RenderingCommandBuffer* buffer = NewBuffer("Procedural");
        CommandDrawProcedural command{};
        std::memcpy(command.matrix, &Matrix4x4f::identity, sizeof(command.matrix));
        // Materials and sheets are recorded as indices into the buffer's tables, so both are added
        // before the command is copied into the stream.
        command.materialIndex = buffer->AddMaterialID(material->GetInstanceID());
        command.pass = -1;
        command.topology = kPrimitiveLines;
        command.vertexCountOrArgsBuffer = 6;
        command.instanceCountOrArgsOffset = 1;
        command.propertySheetIndex = buffer->AddPropertySheet(&sheet);
        std::memcpy(buffer->AppendCommand(kRenderCommandDrawProcedural, sizeof(command)), &command, sizeof(command));
        Execute(*buffer);
        EXPECT_EQ(device.proceduralDraws, (std::vector<std::string>{"PASS0 3 6", "PASS1 3 6"}));
        EXPECT_EQ(device.lastTransformType, 1);
        ASSERT_NE(device.sharedSheet, nullptr);
        // Compares with the sheet held by the buffer rather than the local one, because the draw
        // must use what was recorded.
        EXPECT_EQ(device.sharedSheet, buffer->GetPropertySheets()[0]);
        // Procedural draws reach the device without passing through the queue, unlike mesh and
        // renderer draws.
        EXPECT_EQ(queue.GetNodeCount(), 0);
    }
}
