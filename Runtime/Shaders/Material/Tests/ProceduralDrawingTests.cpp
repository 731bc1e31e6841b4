// Procedural draws, mesh draws straight on the device and the render-node draw callbacks, on a device
// double that records what it is asked to draw.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Supplies the class implementations these tests rely on through the test environment, so that
    // Mesh objects can be created by type in the tests below.
    class MeshDrawEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideMeshClassImplementation();
            ProvideComputeShaderClassImplementation();
            ProvideRenderTextureClassImplementation();
        }
    };
}
VELTO_TEST_ENVIRONMENT(MeshDrawEnvironment);

namespace procedural_drawing_tests
{
    // Records the draws the procedural and node paths issue.
    class RecordingDevice : public BufferTestDevice
    {
    public:
        // One draw without vertex data. The indexed flag tells the two entry points apart, which
        // is how a test sees that quads were turned into indexed triangles.
        struct NullDraw
        {
            int topology, count, instances;
            bool indexed;
        };
        std::vector<NullDraw> nullDraws;
        std::vector<std::string> events;

        void DrawNullGeometry(GfxPrimitiveType topology, int count, int instances) override { nullDraws.push_back({topology, count, instances, false}); }
        void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer*, int count, int instances, int) override
        {
            nullDraws.push_back({topology, count, instances, true});
        }
        // Logs "restore" only for a call made from outside SetWorldMatrixAndType. A call nested
        // inside that method would otherwise add a second event for the same matrix change.
        void SetWorldMatrix(const Matrix4x4f& matrix) override
        {
            if (!settingWithType)
                events.push_back("restore");
            GfxDevice::SetWorldMatrix(matrix);
        }
        void SetWorldMatrixAndType(const Matrix4x4f& matrix, int type) override
        {
            events.push_back("set " + std::to_string(type));
            // Raised just around the base call, so a SetWorldMatrix reached from there stays out
            // of the event list.
            settingWithType = true;
            GfxDevice::SetWorldMatrixAndType(matrix, type);
            settingWithType = false;
        }
        bool settingWithType = false;
        void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration* declaration) override
        {
            // Identifies a mesh draw by the index byte of its first range, so the caller must pass
            // at least one range. A sub-mesh at byte 6 gives "draw 6".
            events.push_back("draw " + std::to_string(ranges[0].firstIndexByte));
            BufferTestDevice::DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration);
        }
        // Keeps the address and not the contents, so a sheet must outlive the checks that compare
        // it.
        void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override { sheets.push_back(&sheet); }
        std::vector<const ShaderPropertySheet*> sheets;

        // The dynamic buffer's draws: the ranges of each.
        class RecordingVBO : public DynamicVBO
        {
        public:
            std::vector<std::vector<DynamicVBOChunkRange>> draws;
            // Copies the ranges, since the caller's array need not live past the call. One entry
            // in draws is one DrawChunk call, however many ranges it carries.
            void DrawChunk(const DynamicVBOChunkHandle&, VertexDeclaration*, const DynamicVBOChunkRange* ranges, int count) override
            {
                draws.emplace_back(ranges, ranges + count);
            }
            // There is no memory behind this buffer: code that maps it gets null, so it suits only
            // draws of geometry described by offsets.
            void* MapVertexMemory(size_t, const DynamicVBOChunkHandle&) override { return nullptr; }
            void* MapIndexMemory(size_t, const DynamicVBOChunkHandle&) override { return nullptr; }
            void DrawChunkRanges(const DynamicVBOChunkHandle&, VertexDeclaration*, const DrawBuffersRange*, int, uint32_t, uint32_t) override {}
            void CommitChunk(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
        };
        // Null until the device is first asked for a dynamic buffer. A further request would
        // replace the pointer, and the earlier draws could no longer be read through it.
        RecordingVBO* vbo = nullptr;
        DynamicVBO* CreateDynamicVBO() override { return vbo = new RecordingVBO(); }
    };

    // A made-up, non-null address that only has to be passed along. It must never be dereferenced.
    GfxBuffer* s_IndexBuffer = reinterpret_cast<GfxBuffer*>(0x10);

    // Stands in for the service that finds a mesh's buffers. It reports success and sets the index
    // buffer only; the other fields of the setup stay as the caller left them.
    bool MeshBuffersDouble(Mesh&, uint32_t, const MeshDrawBuffers*, MeshDrawSetup& out)
    {
        out.indexBuffer = s_IndexBuffer;
        return true;
    }

    // A mesh of `count` sub-meshes of one triangle each (sub-mesh i at index byte 6 i).
    Mesh* MeshWithSubMeshes(int count)
    {
        // The caller has to delete the mesh with DeleteEngineObject.
        Mesh* mesh = CreateObjectOfType<Mesh>();
        mesh->ResizeVertices(3, 1);
        SharedMeshData& data = mesh->GetWritableSharedData();
        // Six bytes hold three 16-bit indices, so three sub-meshes need 18 bytes. The indices can
        // all be zero because only the offsets are checked.
        data.m_IndexBuffer.resize_initialized(size_t(count) * 6, 0);
        // Drops whatever sub-meshes the mesh already has, so that exactly count of them remain.
        data.m_SubMeshes.clear();
        for (int i = 0; i < count; ++i)
        {
            SubMesh subMesh;
            subMesh.firstByte = subMesh.triangleListFirstByte = uint32_t(i * 6);
            subMesh.indexCount = subMesh.triangleListIndexCount = 3;
            subMesh.vertexCount = 3;
            data.m_SubMeshes.push_back(subMesh);
        }
        return mesh;
    }
}
using namespace procedural_drawing_tests;

// Gives each test a new recording device and a fixed set of capabilities. Capabilities and
// services are global, so whatever SetUp changes has to be undone in TearDown.
class ProceduralDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDeviceForTests(&device);
        // Copied before the three changes below. TearDown restores just those fields, so a test
        // that alters another capability must put it back itself.
        caps = GetGraphicsCaps();
        GetGraphicsCaps().shaderCaps |= kShaderCapsInstancing;
        GetGraphicsCaps().hasNativeQuad = false;
        GetGraphicsCaps().features.has32BitIndices = false;
        MaterialsServices services;
        services.getMeshDrawBuffers = &MeshBuffersDouble;
        InstallMaterialsServices(services);
    }
    void TearDown() override
    {
        ResetMaterialsServices();
        GetGraphicsCaps().shaderCaps = caps.shaderCaps;
        GetGraphicsCaps().hasNativeQuad = caps.hasNativeQuad;
        GetGraphicsCaps().features.has32BitIndices = caps.features.has32BitIndices;
        // Unhooks the device before the fixture, which holds it as a member, is destroyed.
        SetGfxDeviceForTests(nullptr);
    }

    RecordingDevice device;
    GfxLogCapture log;
    GraphicsCaps caps;
};

TEST_F(ProceduralDrawingTest, ProceduralDrawsRefuseWhatTheDeviceCannotAndEmulateQuadsWithIndices)
{
    DrawProcedural(kPrimitiveTriangles, 3, 1);
    ASSERT_EQ(1u, device.nullDraws.size());
    EXPECT_EQ(1, device.GetFrameStats().drawCalls);
    EXPECT_EQ(3, device.GetFrameStats().triangles);

    // Without instancing, two instances are refused with a message and the count of draws stays at
    // one. The single-instance quads drawn further down still go through.
    GetGraphicsCaps().shaderCaps &= ~kShaderCapsInstancing;
    DrawProcedural(kPrimitiveTriangles, 3, 2);
    EXPECT_EQ(1u, device.nullDraws.size());
    EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));

    DrawProcedural(kPrimitiveQuads, 3, 1);  // not one quad: nothing, silently
    // 65540 vertices are 16385 quads, whose highest index, 65539, does not fit in 16 bits.
    DrawProcedural(kPrimitiveQuads, 65540, 1);
    EXPECT_EQ(1u, device.nullDraws.size());
    EXPECT_TRUE(log.Contains("Too much quads for DrawProcedural (platform does not support 32bits index buffer)"));
    // The largest count that fits: the highest index is 65535. The 16384 quads become two
    // triangles each, so 16384 * 6 = 98304 indices.
    DrawProcedural(kPrimitiveQuads, 65536, 1);
    ASSERT_EQ(2u, device.nullDraws.size());
    EXPECT_TRUE(device.nullDraws[1].indexed);
    EXPECT_EQ(kPrimitiveTriangles, device.nullDraws[1].topology);
    EXPECT_EQ(98304, device.nullDraws[1].count);
    EXPECT_FALSE(log.Contains("Unable to create ProceduralQuad Index Buffer"));
}

TEST_F(ProceduralDrawingTest, MeshDrawsCoverEverySubMeshBetweenOneMatrixSetAndRestoreAndClampTheIndex)
{
    Mesh* mesh = MeshWithSubMeshes(3);
    // Sub-mesh index -1 asks for all of them: the matrix is set once, the three draws follow at
    // bytes 0, 6 and 12, and the restore comes last.
    DrawMeshWithMatrix(1, *mesh, -1, Matrix4x4f::identity, 1);
    EXPECT_EQ((std::vector<std::string>{"set 1", "draw 0", "draw 6", "draw 12", "restore"}), device.events);

    device.events.clear();
    // Valid indices run from 0 to 2, so 7 becomes 2 and draws at byte 12. These raw draws neither
    // set nor restore a matrix.
    DrawMeshRaw(1, *mesh, 7, nullptr);   // past the last: the last
    DrawMeshRaw(1, *mesh, -5, nullptr);  // a negative index: the first, never before it
    EXPECT_EQ((std::vector<std::string>{"draw 12", "draw 0"}), device.events);
    DeleteEngineObject(mesh);
}

TEST_F(ProceduralDrawingTest, ABatchOfLineNodesTakesTheFirstNodesStrideAndEveryNodesSheet)
{
    LineRenderNodeData data[3];
    // Only the first node has lighting data. Its vertices take 52 bytes, against 24 for a node
    // without it, so the strides below show whose layout was used.
    data[0].hasLightingData = 1;
    for (int i = 0; i < 3; ++i)
    {
        data[i].vertexOffset = uint32_t(i * 10);
        data[i].vertexCount = 4;
    }
    ShaderPropertySheet sheet(kMemShader);
    std::vector<RenderNode> nodes(3);
    for (int i = 0; i < 3; ++i)
    {
        nodes[size_t(i)] = RenderNode();
        // Nodes hold plain pointers to the local data and sheet, which must therefore outlive both
        // draw calls.
        nodes[size_t(i)].nodeData = &data[i];
        // Only the middle node has a sheet, so a batch that looked at the first node alone would
        // miss it.
        nodes[size_t(i)].customProperties = i == 1 ? &sheet : nullptr;
    }
    const LineBatchEntry batch[3] = {{0, 0}, {1, 0}, {2, 0}};
    LineRenderNodeDrawBatched(nodes.data(), batch, 3, 25);
    ASSERT_NE(nullptr, device.vbo);
    ASSERT_EQ(1u, device.vbo->draws.size());
    // The three nodes share one draw call, with a range for each.
    ASSERT_EQ(3u, device.vbo->draws[0].size());
    for (const DynamicVBOChunkRange& range : device.vbo->draws[0])
        EXPECT_EQ(52u, range.vertexStride);
    // The last node starts at vertex 20, which is byte 1040 with the shared stride. Its own stride
    // of 24 would give 480.
    EXPECT_EQ(20u * 52u, device.vbo->draws[0][2].firstVertexByte);
    // Nodes with a null sheet pass nothing to the device, so one entry is expected from three
    // nodes.
    EXPECT_EQ((std::vector<const ShaderPropertySheet*>{&sheet}), device.sheets);
    EXPECT_EQ((std::vector<std::string>{"set 0"}), device.events);

    // Node 1 drawn alone goes by its own data, which has no lighting, so the stride drops to 24.
    LineRenderNodeDraw(nodes.data(), 1, 25, 0);
    ASSERT_EQ(2u, device.vbo->draws.size());
    EXPECT_EQ(24u, device.vbo->draws[1][0].vertexStride);
}
