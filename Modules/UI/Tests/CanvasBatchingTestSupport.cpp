/*
 * Builds small canvases in memory, runs the real batching over them and reads the result back as
 * plain vectors. Mesh makers fill vertex and index bytes by hand, a canvas turns those meshes into
 * slot records with running totals, and a rebuild hands both to StartBatching and waits for its
 * jobs. The readers then copy bytes out of the test device's buffers, so the fixture must have
 * installed that device before the first rebuild. Mesh references are counted by hand: the maker's
 * caller holds one and each quad record another.
 */
#include "Modules/UI/Tests/CanvasBatchingTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UILayer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace canvas_batching_test
{
    namespace
    {
        // The object model with the classes a canvas update meets: transforms, cameras, meshes, textures,
        // materials, the canvas classes (whose start creates the canvas manager) and canvas renderers.
        class CanvasBatchingTestEnvironment : public ObjectModelTestEnvironment
        {
        protected:
            void BeforeEngineClasses() override
            {
                // The queue may already exist when this environment starts, so it is created only
                // when absent.
                if (!IsJobQueueCreated())
                    CreateJobSystem();
                CreateTransformChangeDispatch();
                CreateTransformHierarchyChangeDispatch();
                ProvideTransformClassImplementations();
                ProvideCameraClassImplementation();
                ProvideMeshClassImplementation();
                ProvideTextureClassImplementations();
                ProvideMaterialClassImplementation();
                ProvideUIClassImplementations();
                ProvideCanvasRendererClassImplementation();
            }
        };
        VELTO_TEST_ENVIRONMENT(CanvasBatchingTestEnvironment);

        // The index buffer is an array of bytes, so each index goes in as two bytes in the
        // machine's own order and the buffer's size is always twice the index count.
        void WriteIndex16(dynamic_array<uint8_t>& buffer, uint16_t value)
        {
            uint8_t bytes[2];
            std::memcpy(bytes, &value, 2);
            buffer.push_back(bytes[0]);
            buffer.push_back(bytes[1]);
        }

        // Position and first uv are always present. With 8-bit colour a vertex is 12 + 4 + 8 = 24
        // bytes, the size of WrittenVertex.
        uint32_t Channels(bool withColor)
        {
            return (1u << kShaderChannelVertex) | (withColor ? (1u << kShaderChannelColor) : 0u) | (1u << kShaderChannelTexCoord0);
        }
    }

    // Indices count from the start of the whole mesh, not of the quad: quad 1 gets 4, 5, 6, 6, 7,
    // 4. They are cut to 16 bits, so at most 16,384 quads fit before they wrap.
    SharedMeshData* MakeQuadMesh(const std::vector<Rectf>& quads, ColorRGBAf color, bool floatColors)
    {
        SharedMeshData* data = VELTO_NEW(SharedMeshData, kMemDefault, kMemDefault);
        VertexAttributeFormats formats = kDefaultChannelFormats;
        // Four floats make the colour 16 bytes wide, which the 16-byte copy below relies on; the
        // default format takes 4.
        if (floatColors)
            formats.pairs[kShaderChannelColor] = VertexAttributeFormats::Make(kChannelFormatFloat, 4);
        const uint32_t count = uint32_t(quads.size() * 4);
        data->m_VertexData.Resize(count, Channels(true), 0, kDefaultStreamLayout, formats);
        // Adding 0.5 rounds to the nearest byte, so 0.5 becomes 128. Components must lie in 0 to 1
        // to fit.
        const uint8_t bytes[4] = {uint8_t(color.r * 255.0f + 0.5f), uint8_t(color.g * 255.0f + 0.5f), uint8_t(color.b * 255.0f + 0.5f),
                                  uint8_t(color.a * 255.0f + 0.5f)};
        for (size_t q = 0; q < quads.size(); ++q)
        {
            const Rectf& r = quads[q];
            const float corners[4][2] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
            const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            for (uint32_t k = 0; k < 4; ++k)
            {
                const uint32_t v = uint32_t(q * 4 + k);
                const float position[3] = {corners[k][0], corners[k][1], 0.0f};
                std::memcpy(data->m_VertexData.GetChannelPointer(kShaderChannelVertex, v), position, sizeof(position));
                std::memcpy(data->m_VertexData.GetChannelPointer(kShaderChannelTexCoord0, v), uvs[k], sizeof(uvs[k]));
                if (floatColors)
                    std::memcpy(data->m_VertexData.GetChannelPointer(kShaderChannelColor, v), &color, 16);
                else
                    std::memcpy(data->m_VertexData.GetChannelPointer(kShaderChannelColor, v), bytes, 4);
            }
            SubMesh subMesh;
            // Taken before this quad's indices are appended, so it is their start: 0 for quad 0,
            // 12 for quad 1.
            subMesh.firstByte = uint32_t(data->m_IndexBuffer.size());
            subMesh.indexCount = 6;
            subMesh.firstVertex = uint32_t(q * 4);
            subMesh.vertexCount = 4;
            for (uint16_t i : {0, 1, 2, 2, 3, 0})
                WriteIndex16(data->m_IndexBuffer, uint16_t(q * 4 + i));
            data->m_SubMeshes.push_back(subMesh);
        }
        return data;
    }

    // vertexCount must not be 0 when there are indices, because of the modulo. At 65,536 vertices
    // the highest index is 65,535, which still fits 16 bits. The mesh has no colour channel.
    SharedMeshData* MakeLargeMesh(uint32_t vertexCount, uint32_t indexCount)
    {
        SharedMeshData* data = VELTO_NEW(SharedMeshData, kMemDefault, kMemDefault);
        data->m_VertexData.Resize(vertexCount, Channels(false), 0, kDefaultStreamLayout, kDefaultChannelFormats);
        for (uint32_t i = 0; i < indexCount; ++i)
            WriteIndex16(data->m_IndexBuffer, uint16_t(i % vertexCount));
        SubMesh subMesh;
        subMesh.indexCount = indexCount;
        subMesh.vertexCount = vertexCount;
        data->m_SubMeshes.push_back(subMesh);
        return data;
    }

    // Gives back the reference each record took in AddQuad; the test's own reference stays and
    // must be released by the test.
    TestCanvas::~TestCanvas()
    {
        CanvasBatchOutput::Release(output);
        for (CanvasSlotRecord& record : records)
            record.ReleaseMeshData();
    }

    // The answered reference points into the vector, so the next added record may invalidate it;
    // change the record before adding another. Bounds come from rect alone, not from the mesh,
    // which lets one unit quad stand for elements of any place and size.
    CanvasSlotRecord& TestCanvas::AddQuad(SharedMeshData* mesh, int subMesh, int32_t material, const Rectf& rect)
    {
        CanvasSlotRecord record;
        record.SetMeshData(mesh);
        record.materialIds[0] = material;
        record.subMeshes[0] = mesh->m_SubMeshes[size_t(subMesh)];
        record.drawCount = 1;
        record.canvasBounds.Encapsulate(Vector3f(rect.x, rect.y, 0.0f));
        record.canvasBounds.Encapsulate(Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
        record.localBounds = record.canvasBounds;
        // Needs the finished bounds, so it follows both corners.
        ComputeOverlapRects(record.canvasBounds, record.overlapRects);
        // Totals are fixed here. A test that later empties or culls the record does not lower
        // them, so they are an upper limit on what gets written.
        vertexTotal += record.subMeshes[0].vertexCount;
        indexTotal += record.subMeshes[0].indexCount;
        records.push_back(record);
        return records.back();
    }

    // Holds no mesh and leaves the totals alone; the overlap rectangles come from the local
    // bounds, as canvasBounds is not set.
    CanvasSlotRecord& TestCanvas::AddPlaceholder(const Rectf& rect)
    {
        CanvasSlotRecord record;
        record.nestedCanvasPlaceholder = 1;
        record.localBounds.Encapsulate(Vector3f(rect.x, rect.y, 0.0f));
        record.localBounds.Encapsulate(Vector3f(rect.x + rect.width, rect.y + rect.height, 0.0f));
        ComputeOverlapRects(record.localBounds, record.overlapRects);
        records.push_back(record);
        return records.back();
    }

    void TestCanvas::Rebuild(float alpha)
    {
        // As the canvas does: no elements at all without alpha.
        const int count = alpha > 0.0f ? int(records.size()) : 0;
        StartBatching(output, count, records.data(), vertexTotal, indexTotal, settings, alpha);
        // Without this wait the tests would read batches and buffers while jobs may still be
        // writing them.
        output.WaitForJobs();
    }

    // Sized by vertexTotal, not by what was drawn. With two left-out elements of 65,536 vertices
    // and one quad it has 131,076 entries, of which only the first four are meaningful. The copy
    // is clamped to the buffer's size, and entries beyond it stay zero. Empty while there are no
    // buffers.
    std::vector<WrittenVertex> TestCanvas::Vertices() const
    {
        std::vector<WrittenVertex> vertices;
        if (output.buffers == nullptr)
            return vertices;
        const auto* buffer = static_cast<const BufferTestDevice::Buffer*>(output.buffers->vertexBuffer);
        vertices.resize(vertexTotal);
        std::memcpy(vertices.data(), buffer->bytes.data(), std::min(buffer->bytes.size(), vertices.size() * sizeof(WrittenVertex)));
        return vertices;
    }

    // Sized by indexTotal in the same way, so left-out elements leave a tail to ignore. Values are
    // relative to each batch's base vertex and start again at 0 in a second batch.
    std::vector<uint16_t> TestCanvas::Indices() const
    {
        std::vector<uint16_t> indices;
        if (output.buffers == nullptr)
            return indices;
        const auto* buffer = static_cast<const BufferTestDevice::Buffer*>(output.buffers->indexBuffer);
        indices.resize(indexTotal);
        std::memcpy(indices.data(), buffer->bytes.data(), std::min(buffer->bytes.size(), indices.size() * 2));
        return indices;
    }

    // A group split by the 16-bit limit into two batches lists its material twice.
    std::vector<int32_t> TestCanvas::BatchMaterials() const
    {
        std::vector<int32_t> materials;
        for (const BatchGroup& group : output.groups)
            for (int32_t i = 0; i < group.batchCount; ++i)
                materials.push_back(group.materialId);
        return materials;
    }

    void CanvasBatchingFixture::SetUp() { SetGfxDeviceForTests(&device); }

    // Runs after the test body's canvases are destroyed, so they release their output with the
    // device still installed. Geometry jobs end first; then the global pointer is cleared, since
    // the device dies with the fixture.
    void CanvasBatchingFixture::TearDown()
    {
        device.EndAllGeometryJobs();
        SetGfxDeviceForTests(nullptr);
    }

    int32_t CanvasBatchingFixture::LiveId() { return CreateObjectOfType<GameObject>()->GetInstanceID(); }

    // A missing property gives NaN, which equals nothing, so a comparison fails instead of passing
    // on a plausible 0.
    float SheetFloat(const ShaderPropertySheet& sheet, const char* name)
    {
        FastPropertyName id;
        id.Init(name);
        const int index = sheet.FindPropertyIndex(id.index, kShaderPropertyFloat);
        return index < 0 ? std::numeric_limits<float>::quiet_NaN() : *sheet.GetFloatValue(index);
    }

    // All four components are NaN when the property is missing, which also fails the tests for an
    // infinite clip rectangle.
    Vector4f SheetVector(const ShaderPropertySheet& sheet, const char* name)
    {
        FastPropertyName id;
        id.Init(name);
        const int index = sheet.FindPropertyIndex(id.index, kShaderPropertyVector);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return index < 0 ? Vector4f(nan, nan, nan, nan) : *sheet.GetVectorValue(index);
    }

    // A missing property gives -1, which keeps it apart from a texture id of 0.
    int32_t SheetTexture(const ShaderPropertySheet& sheet, const char* name)
    {
        FastPropertyName id;
        id.Init(name);
        const int index = sheet.FindPropertyIndex(id.index, kShaderPropertyTexture);
        return index < 0 ? -1 : sheet.GetTextureValue(index)->textureID;
    }
}
