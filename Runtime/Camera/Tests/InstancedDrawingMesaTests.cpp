// Instanced and batched drawing on the OpenGL ES device over a real Mesa context: the instancing
// capabilities, 1200 instances of one quad with their own matrices and colours, and a dynamic batch
// against node-by-node drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/MeshBatching.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/InstancingMesaScene.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace instanced_drawing_mesa_tests
{
    // Draws on a real OpenGL ES context and judges the result by reading the pixels back and
    // counting draw calls. The fixture starts the device, works out the instancing capabilities
    // and provides a job system before a test builds its scene. The instanced tests fill a queue
    // with one node per cell, draw it, wait for its fences and compare each pixel with the cell's
    // colour. The batching test draws the same nodes twice, separately and merged, and requires
    // identical images. Its callbacks reach the mesh and device through file-level pointers.
    struct MesaInstancing : ::testing::Test
    {
        // A failed assertion here makes the framework skip the test body, so tests may use device
        // without a null check.
        void SetUp() override
        {
            device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
            ASSERT_NE(nullptr, device);
            InitInstancingCaps();
            if (!IsJobQueueCreated())
                CreateJobQueue("Test Job System", "Worker Thread", 2);
        }
        // Removes what outlives a test: the job system, the installed mesh callback, which reads a
        // mesh on the test's stack, and the global capabilities.
        void TearDown() override
        {
            if (IsJobQueueCreated())
                DestroyJobSystem();
            ResetCameraServices();
            SetInstancingCapsForTests(0, 0);
        }
        GfxDeviceGLES* device = nullptr;
    };

    std::vector<uint8_t> ReadBack(GfxDevice& device, int width, int height)
    {
        // The fill value makes pixels that the readback did not write stand out from black. Rows
        // are packed tightly, width * 4 bytes each.
        std::vector<uint8_t> pixels(size_t(width * height * 4), 0xEE);
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, width, height, 0, 0));
        return pixels;
    }

TEST_F(MesaInstancing, TheOpenGLES3RendererHasVariableCountsRoundedTo32)
{
    EXPECT_EQ(kGfxRendererOpenGLES3x, GetGraphicsCaps().renderer);
    EXPECT_EQ(0x7u, GetInstancingCaps());
    // The variable-count test below derives its instances per draw from this size.
    EXPECT_EQ(65536u, GetMaxInstancingBufferSize());
}

TEST_F(MesaInstancing, TwelveHundredQuadsLightTheirOwnCellsInTheirOwnColours)
{
    InstancingMesaScene scene(*device, kInstancingMesaColumns, kInstancingMesaRows);
    ASSERT_TRUE(scene.program->IsSupported()) << MesaLog();
    // With 500 instances per draw, 1200 quads need three draws: 500, 500 and 200.
    ASSERT_EQ(500u, scene.layout.instancesPerDraw);
    EXPECT_FALSE(scene.layout.variableCount);

    const int count = kInstancingMesaColumns * kInstancingMesaRows;
    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<InstanceEntrySlot> entries;
    scene.FillNodes(queue, entries, count);
    DrawInstancedBatch(scene.layout, queue, entries.data(), int(entries.size()), 1, &InstancingMesaScene::GetDrawBuffers);
    // Waits for the work fenced on the queue before the pixels are read and before the nodes and
    // entries go out of scope.
    queue.WaitForFences();

    const std::vector<uint8_t> pixels = ReadBack(*device, kInstancingMesaColumns, kInstancingMesaRows);
    int wrong = 0;
    for (int i = 0; i < count; ++i)
    {
        // Each cell is one pixel and cells run row by row, so instance i is found at byte i * 4.
        const uint8_t* pixel = pixels.data() + size_t(i) * 4;
        uint8_t expected[4];
        InstancingMesaScene::ColorBytes(i, expected);
        // Compares red, green and blue but not alpha. The counter rises only on a mismatch, and
        // the first four mismatches are printed.
        if (std::memcmp(pixel, expected, 3) != 0 && ++wrong < 5)
            ADD_FAILURE() << "cell " << i << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
    EXPECT_EQ(0, wrong) << MesaLog();
    EXPECT_EQ(3, device->GetFrameStats().drawCalls);
}

TEST_F(MesaInstancing, VariableCountDrawsSizeTheBuffersAndTheProgramForEachChunk)
{
    InstancingMesaScene scene(*device, kInstancingMesaColumns, kInstancingMesaRows, kInstancingMesaVariableProgram);
    ASSERT_TRUE(scene.program->IsSupported()) << MesaLog();
    // The size limit, not a length declared in the shader, now sets the chunk: 65,472 / 80 is
    // 818.4, so 818 instances fit.
    ASSERT_TRUE(scene.layout.variableCount);
    // The end record is the colour at 64 in an 80-byte struct.
    ASSERT_EQ((65536u - 64) / 80, scene.layout.instancesPerDraw);

    const int count = kInstancingMesaColumns * kInstancingMesaRows;
    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<InstanceEntrySlot> entries;
    scene.FillNodes(queue, entries, count);
    DrawInstancedBatch(scene.layout, queue, entries.data(), int(entries.size()), 1, &InstancingMesaScene::GetDrawBuffers);
    queue.WaitForFences();

    const std::vector<uint8_t> pixels = ReadBack(*device, kInstancingMesaColumns, kInstancingMesaRows);
    int wrong = 0;
    for (int i = 0; i < count; ++i)
    {
        uint8_t expected[4];
        InstancingMesaScene::ColorBytes(i, expected);
        if (std::memcmp(pixels.data() + size_t(i) * 4, expected, 3) != 0)
            ++wrong;
    }
    EXPECT_EQ(0, wrong) << MesaLog();
    EXPECT_EQ(2, device->GetFrameStats().drawCalls);
    // The chunks of 818 and 382 instances compiled the variants for 818 and 384 (382 rounded to 32);
    // the variants are kept in size order.
    ASSERT_EQ(3u, scene.program->GetVariantCount());
    // Rounding 818 up to a multiple of 32 would give 832, more than fits in a draw, so that
    // variant keeps the exact count.
    EXPECT_EQ(384, scene.program->GetVariantArraySize(1));
    EXPECT_EQ(818, scene.program->GetVariantArraySize(2));
}

    // One source holds both stages, separated by the VERTEX and FRAGMENT defines. The constant
    // colour makes the image depend on geometry alone, and its full red marks a covered pixel.
    const char kPlainProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1.0, 0.5, 0.25, 1.0); }\n#endif\n";

    // A small fan of triangles with CPU copies and device buffers.
    struct BatchMesh
    {
        SharedMeshData* shared = nullptr;
        std::vector<float> positions;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* declaration = nullptr;
    };
    // GetBatchMeshData has no context argument, so the test must set these two pointers before it
    // draws.
    BatchMesh* s_BatchMesh = nullptr;
    GfxDeviceGLES* s_BatchDevice = nullptr;

    // Describes the same mesh whatever the node. The stride of 12 bytes is one position of three
    // floats.
    bool GetBatchMeshData(const RenderNode&, uint32_t, MeshBatchSource& out)
    {
        out.mesh = s_BatchMesh->shared;
        out.channelMask = 1;
        out.buffers.indexBuffer = s_BatchMesh->indices;
        out.buffers.streamCount = 1;
        out.buffers.streams[0].buffer = s_BatchMesh->vertices;
        out.buffers.streams[0].stride = 12;
        out.buffers.vertexDeclaration = s_BatchMesh->declaration;
        return true;
    }

    // Draws one node's mesh from the device buffers, as its drawCallback; the indices are 16-bit,
    // hence the stride of 2.
    void DrawBatchNode(const RenderNode*, int, int, void*)
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = uint32_t(s_BatchMesh->shared->m_SubMeshes[0].indexCount);
        range.vertexCount = s_BatchMesh->shared->m_SubMeshes[0].vertexCount;
        VertexStreamSource stream{s_BatchMesh->vertices, 12};
        s_BatchDevice->DrawBuffers(s_BatchMesh->indices, 2, &stream, 1, &range, 1, s_BatchMesh->declaration);
    }

TEST_F(MesaInstancing, ADynamicBatchDrawsTheSamePixelsAsTheNodesOneByOne)
{
    InstancingMesaScene target(*device, 64, 64);  // the render target and state; its program is not used
    GpuProgramCreationParams params;
    // The length leaves out the string's terminating zero.
    GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kPlainProgram, sizeof(kPlainProgram) - 1, params));
    ASSERT_TRUE(program->IsSupported()) << MesaLog();
    GpuProgramParameters parameters = *params.outputParameters;
    std::vector<uint8_t> values;
    // Appends the four bytes of a word in the machine's own order. The stream's address is taken
    // after the last append, since growth can move the bytes.
    auto word = [&values](int32_t w) { values.insert(values.end(), (uint8_t*)&w, (uint8_t*)&w + 4); };
    word(kValueBlockTerminator);
    word(0);
    word(-1);
    word(0);
    GpuProgram* programs[5] = {program, nullptr, nullptr, nullptr, nullptr};
    const GpuProgramParameters* layouts[5] = {&parameters, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* streams[5] = {values.data(), nullptr, nullptr, nullptr, nullptr};
    device->SetShadersThreadable(programs, layouts, streams);

    // Two triangles of 5 vertices (one unused by the indices).
    BatchMesh mesh;
    mesh.positions = {0, 0, 0, 0.2f, 0, 0, 0, 0.3f, 0, 0.25f, 0.25f, 0, 0.1f, 0.35f, 0};
    // The triangles share vertex 1 and between them use all five vertices.
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 4};
    mesh.shared = VELTO_NEW(SharedMeshData, kMemDefault, kMemDefault);
    mesh.shared->m_VertexData.InitWithExternalChannel(mesh.positions.data(), 5, kShaderChannelVertex, kChannelFormatFloat, 3);
    // The index buffer stores raw bytes, so six 16-bit indices are appended as 12 bytes.
    mesh.shared->m_IndexBuffer.insert(mesh.shared->m_IndexBuffer.end(), reinterpret_cast<const uint8_t*>(indices),
                                      reinterpret_cast<const uint8_t*>(indices) + sizeof(indices));
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 5;
    mesh.shared->m_SubMeshes.push_back(subMesh);
    GfxBufferDesc vertexDesc;
    vertexDesc.size = mesh.positions.size() * 4;
    vertexDesc.target = kGfxBufferTargetVertex;
    vertexDesc.stride = 12;
    mesh.vertices = device->CreateBuffer(vertexDesc, mesh.positions.data(), 0);
    GfxBufferDesc indexDesc;
    indexDesc.size = sizeof(indices);
    indexDesc.target = kGfxBufferTargetIndex;
    indexDesc.stride = 2;
    mesh.indices = device->CreateBuffer(indexDesc, indices, 0);
    alignas(4) uint8_t channels[48] = {};
    channels[3] = 3;
    mesh.declaration = device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(channels));
    s_BatchMesh = &mesh;
    s_BatchDevice = device;
    // Starts from the installed services and replaces one hook, so the others keep working.
    CameraServices services = GetCameraServices();
    services.getNodeMeshData = &GetBatchMeshData;
    InstallCameraServices(services);

    RenderNodeQueue queue(kMemTempAlloc);
    std::vector<BatchedDrawItem> items;
    for (int i = 0; i < 12; ++i)
    {
        RenderNode node{};
        node.worldMatrix.SetIdentity();
        // Nodes form a grid of four columns and three rows. Node 5 is in column 1, row 1, with x
        // -0.45, y -0.3 and an x scale of 1.2.
        node.worldMatrix.m_Data[0] = 1.0f + 0.1f * float(i % 3);  // scaled along x
        node.worldMatrix.m_Data[12] = -0.9f + 0.45f * float(i % 4);
        node.worldMatrix.m_Data[13] = -0.9f + 0.6f * float(i / 4);
        node.rendererFlags = kRendererTypeMeshRenderer;
        node.transformType = 2;
        node.meshID = 1;
        node.drawCallback = &DrawBatchNode;
        queue.GetNodeArray().push_back(node);
        items.push_back({uint32_t(i), 0});
    }
    MeshBatchRun run;
    // The run borrows the vector's storage, so items must not grow until both draws are done.
    run.items = items.data();
    run.count = int(items.size());

    const float black[4] = {0, 0, 0, 1};
    run.allowDynamicBatching = false;
    // Resets the counters so that the 12 calls checked below belong to this pass alone.
    device->ResetFrameStats();
    DrawMeshNodesBatched(queue, run, 1);
    EXPECT_EQ(12, device->GetFrameStats().drawCalls);
    const std::vector<uint8_t> oneByOne = ReadBack(*device, 64, 64);

    // Without this clear, the first pass's pixels would stay and the images would match even if
    // the batch drew nothing.
    device->Clear(1, black, 1.0f, 0);
    run.allowDynamicBatching = true;
    device->ResetFrameStats();
    DrawMeshNodesBatched(queue, run, 1);
    EXPECT_EQ(1, device->GetFrameStats().drawCalls);
    const std::vector<uint8_t> batched = ReadBack(*device, 64, 64);

    int lit = 0, different = 0;
    for (size_t p = 0; p < oneByOne.size(); p += 4)
    {
        lit += oneByOne[p] != 0 ? 1 : 0;
        different += std::memcmp(&oneByOne[p], &batched[p], 4) != 0 ? 1 : 0;
    }
    // Guards against two blank images, which would also show no difference.
    EXPECT_GT(lit, 100);
    EXPECT_EQ(0, different);

    device->DeleteBuffer(mesh.vertices);
    device->DeleteBuffer(mesh.indices);
    device->DestroyGpuProgram(program);
    mesh.shared->Release();
}
}
