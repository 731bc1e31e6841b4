// Sprite render nodes drawn on the OpenGL ES device over a real Mesa context into an 8 x 8 target
// and read back: the incomplete-mesh report of the preparation, mirroring through "_Flip" and through
// the vertices giving the same pixels, the dynamic-batching runs, and an own vertex buffer replacing
// the mesh's first stream.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/2D/SpriteRenderNodes.h"
#include "Runtime/2D/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Side of the target in pixels. Read() returns rows of kSize texels of 4 bytes, so texel (x,
    // y) starts at byte (y * kSize + x) * 4; (6, 6) starts at 216.
    enum { kSize = 8 };

    // Colour = (u, v, 0, 1) x vertex colour x "_RendererColor"; positions mirrored by "_Flip".
    const char kSpriteMesaProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "uniform highp vec4 _Flip;\n"
        "uniform lowp vec4 _RendererColor;\n"
        "#ifdef VERTEX\n"
        "in highp vec4 in_POSITION0;\nin lowp vec4 in_COLOR0;\nin highp vec4 in_TEXCOORD0;\nout lowp vec4 color;\n"
        "void main() {\n"
        "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(in_POSITION0.xy * _Flip.xy, in_POSITION0.zw));\n"
        "    color = vec4(in_TEXCOORD0.xy, 0.0, 1.0) * in_COLOR0 * _RendererColor;\n"
        "}\n#endif\n"
        "#ifdef FRAGMENT\nin lowp vec4 color;\nout lowp vec4 c;\nvoid main() { c = color; }\n#endif\n";

    // One bit per vertex channel, matching the three inputs that kSpriteMesaProgram declares.
    const uint32_t kChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

    // Holds a device with the sprite program, an 8 x 8 target and identity matrices already set,
    // so a test only has to clear, draw and read. Positions reach the target unchanged: -1 to 1
    // spans its 8 pixels on both axes.
    class SpriteNodeMesaTest : public SpriteRendererFixture
    {
    protected:
        void SetUp() override
        {
            device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
            ASSERT_NE(nullptr, device);
            GpuProgramCreationParams params;
            program = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kSpriteMesaProgram, std::strlen(kSpriteMesaProgram), params));
            ASSERT_NE(nullptr, program);
            // Copied into the fixture because params ends with SetUp, while the layout is needed
            // for the value stream and the shader call below.
            if (params.outputParameters != nullptr)
                parameters = *params.outputParameters;
            TextureID id;
            id.id = 7101;
            target = device->CreateRenderColorSurface(id, kSize, kSize, 1, 1, 2, 0, 0);
            RenderTargetSetup setup;
            setup.color[0] = target;
            setup.colorCount = 1;
            device->SetRenderTargets(setup);
            RectInt viewport;
            viewport.width = kSize;
            viewport.height = kSize;
            device->SetViewport(viewport);
            GfxRasterState raster;
            // Mirroring in x reverses the winding of the triangles, so culling by face would drop
            // the quad in one of the two orientations.
            raster.cullMode = 0;
            device->SetRasterState(device->CreateRasterState(raster));
            GfxDepthState depth;
            depth.depthWrite = 0;
            depth.depthFunc = 8;
            device->SetDepthState(device->CreateDepthState(depth));
            Matrix4x4f identity;
            identity.SetIdentity();
            device->SetProjectionMatrix(identity);
            device->SetViewMatrix(identity);
            device->SetWorldMatrixAndType(identity, 0);
            // Appends the four raw bytes of a word to the value stream.
            auto word = [this](int32_t w) { values.insert(values.end(), (uint8_t*)&w, (uint8_t*)&w + 4); };
            // A stream that carries no values: a terminator, one more for each constant buffer of
            // the program, then three closing words. With two constant buffers that makes 1 + 2 +
            // 3 = 6 words, or 24 bytes. The count has to follow the program's own layout; the real
            // values come from the property sheet set further down.
            word(kValueBlockTerminator);
            for (size_t b = 0; b < parameters.m_ConstantBuffers.size(); ++b)
                word(kValueBlockTerminator);
            word(0);
            word(-1);
            word(0);
            // The one program holds both the vertex and the fragment stage, chosen by the #ifdefs
            // in its source, so the other four slots stay null.
            GpuProgram* programs[5] = {program, nullptr, nullptr, nullptr, nullptr};
            const GpuProgramParameters* layouts[5] = {&parameters, nullptr, nullptr, nullptr, nullptr};
            const uint8_t* streams[5] = {values.data(), nullptr, nullptr, nullptr, nullptr};
            device->SetShadersThreadable(programs, layouts, streams);
            // What a material would give the sprite shader: no mirroring, white.
            ShaderPropertySheet defaults(kMemTempAlloc);
            defaults.SetVector(GetSpriteFlipPropertyID(), Vector4f(1, 1, 0, 0), 0);
            defaults.SetVector(GetSpriteRendererColorPropertyID(), Vector4f(1, 1, 1, 1), 0);
            device->SetShaderPropertiesCopied(defaults);
            Clear();
        }
        void TearDown() override
        {
            // The objects go while the device still runs: their GPU buffers are deleted through it.
            SpriteRendererFixture::TearDown();
            // TearDown also runs after a failed ASSERT in SetUp, when there may be no device.
            if (device != nullptr)
            {
                device->DestroyRenderSurface(target);
                device->DestroyGpuProgram(program);
            }
        }

        void Clear()
        {
            const float black[4] = {0, 0, 0, 1};
            device->Clear(1, black, 1.0f, 0);
        }

        std::vector<uint8_t> Read()
        {
            // The filler differs from the black clear colour, so texels that the readback does not
            // write cannot pass for an empty target.
            std::vector<uint8_t> pixels(kSize * kSize * 4, 0xEE);
            ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
            EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
            return pixels;
        }

        // A sprite of a 4 x 4 texture at 4 pixels per unit, pivot at its lower-left corner: the
        // quad covers x and y from 0 to 1 (the upper-right quarter of the target), prepared and
        // uploaded.
        Sprite* NewPreparedSprite()
        {
            Sprite* sprite = NewSprite(NewTexture(4, 4), Rectf(0, 0, 4, 4), Vector2f(0, 0), 4);
            EXPECT_TRUE(sprite->PrepareRenderData(true));
            return sprite;
        }

        // Node data of the render data, as the preparation fills it.
        static SpriteNodeData NodeData(const SpriteRenderData& data, bool flipX, int mask = 0)
        {
            // Value-initialised, so the fields not set below are zero. The node holds a reference
            // on both the mesh and its buffers; pair each call with one Release().
            SpriteNodeData node{};
            node.color[0] = node.color[1] = node.color[2] = node.color[3] = 1.0f;
            node.flipX = flipX ? 1 : 0;
            node.maskInteraction = mask;
            node.buffers = data.AcquireMeshBuffers();
            node.mesh = data.GetMeshData();
            return node;
        }
        static void Release(SpriteNodeData& data)
        {
            data.mesh->Release();
            data.buffers->Release();
        }

        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParameters parameters;
        std::vector<uint8_t> values;
        RenderSurfaceBase* target = nullptr;
    };

    // A mesh of n vertices in a fan (n - 2 triangles), every vertex at the origin.
    SharedMeshData* NewFanMesh(uint32_t n)
    {
        // The caller gets the reference and must release it. n must be at least 3, since n - 2 is
        // unsigned and wraps below 2. For n = 5 there are 9 indices: (0, 1, 2), (0, 2, 3), (0, 3,
        // 4). The triangles have no area and light no pixel, which is enough for counting draw
        // calls.
        SharedMeshData* mesh = VELTO_NEW(SharedMeshData, kMemSprites, kMemSprites);
        SpriteRenderData::ResizeSpriteVertices(*mesh, n);
        SpriteRenderData::ResizeSpriteIndices(*mesh, (n - 2) * 3);
        uint16_t* indices = reinterpret_cast<uint16_t*>(mesh->m_IndexBuffer.data());
        for (uint32_t t = 0; t + 2 < n; ++t)
        {
            indices[t * 3] = 0;
            indices[t * 3 + 1] = uint16_t(t + 1);
            indices[t * 3 + 2] = uint16_t(t + 2);
        }
        // A single sub-mesh covers all indices and vertices; the sprite preparation refuses a mesh
        // that has two.
        SubMesh subMesh;
        subMesh.indexCount = (n - 2) * 3;
        subMesh.vertexCount = n;
        mesh->m_SubMeshes.push_back(subMesh);
        return mesh;
    }
}

// One test on one device: the mesh's vertex format keeps the declarations it built for it.
TEST_F(SpriteNodeMesaTest, MirroringGivesTheSamePixelsOnBothPathsAndAnOwnVertexBufferIsStreamZero)
{
    Sprite* sprite = NewPreparedSprite();
    const SpriteRenderData& data = sprite->GetRenderData();
    for (bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        SpriteNodeData nodeData = NodeData(data, flip);
        RenderNode node{};
        node.worldMatrix.SetIdentity();
        node.nodeData = &nodeData;
        // Handed to the draw callbacks by address, as their untyped last argument.
        uint32_t channels = kChannels;

        Clear();
        // This path leaves the vertices alone and mirrors through "_Flip", which stays set on the
        // device after the draw. Hence the reset before the dynamic path: a leftover mirroring
        // would turn the already mirrored vertices back.
        DrawSpriteNodeFromBuffers(&node, 0, 0, &channels);
        const std::vector<uint8_t> buffers = Read();
        Clear();
        // The dynamic path writes mirroring into the vertices; the program keeps "_Flip" from before.
        ShaderPropertySheet noFlip(kMemTempAlloc);
        noFlip.SetVector(GetSpriteFlipPropertyID(), Vector4f(1, 1, 0, 0), 0);
        device->SetShaderPropertiesCopied(noFlip);
        DrawSpriteNodeDynamic(&node, 0, 0, &channels);
        const std::vector<uint8_t> dynamic = Read();
        // Compares the whole target, all 256 bytes, so a shifted edge or another colour fails as
        // well as a wrong side.
        EXPECT_EQ(buffers, dynamic);
        // Lit on the mirrored side only: the upper-right quarter, or the upper-left one mirrored.
        const size_t left = (6 * kSize + 1) * 4, right = (6 * kSize + 6) * 4;
        // Any red or green counts as lit and becomes 255, so the check does not depend on exact
        // interpolation. The centre of pixel 6 lies at 6.5 / 8 * 2 - 1 = 0.625, where u and v are
        // 0.625 too, about 159 of 255. Mirrored, the same texel falls on pixel 1.
        EXPECT_EQ(flip ? 255 : 0, int(dynamic[left + 0] == 0 && dynamic[left + 1] == 0 ? 0 : 255)) << "upper left";
        EXPECT_EQ(flip ? 0 : 255, int(dynamic[right + 0] == 0 && dynamic[right + 1] == 0 ? 0 : 255)) << "upper right";
        Release(nodeData);
    }

    // An own vertex buffer (the sprite's vertices moved one unit left) replaces the first stream; the
    // node is never batched.
    uint32_t channels = kChannels;
    // Texels (1, 6) and (6, 6), at bytes 196 and 216: one inside each upper quarter.
    const size_t left = (6 * kSize + 1) * 4, right = (6 * kSize + 6) * 4;
    SpriteRenderer* renderer = NewSpriteRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    // The sprite's four vertices moved one unit left: the quad lands on the upper-left quarter.
    const SharedMeshData& mesh = sprite->GetRenderData().GetSharedMeshData();
    const uint32_t stride = mesh.m_VertexData.GetChannelStride(kShaderChannelVertex);
    dynamic_array<uint8_t> moved(kMemTempAlloc);
    // Copies the first four vertices with their full stride, so whatever else shares the stream
    // with the position is kept. The loop below relies on the position lying at the start of each
    // vertex.
    moved.assign(mesh.m_VertexData.GetDataPtr(), mesh.m_VertexData.GetDataPtr() + size_t(stride) * 4);
    for (uint32_t v = 0; v < 4; ++v)
    {
        float x = 0;
        // Copied through a float because the array is plain bytes; x goes from 0 and 1 to -1 and
        // 0.
        std::memcpy(&x, moved.data() + v * stride, 4);
        x -= 1.0f;
        std::memcpy(moved.data() + v * stride, &x, 4);
    }
    // The bounds are centre and extent: -0.5 plus or minus 0.5 gives x from -1 to 0, and y runs
    // from 0 to 1, just where the moved quad lies.
    renderer->SetOwnVertices(moved, AABB(Vector3f(-0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)));
    // New vertices are not drawable at once: the renderer reports not ready until
    // PrepareRenderData() has run.
    ASSERT_FALSE(renderer->IsRenderDataReady());
    ASSERT_TRUE(renderer->PrepareRenderData());
    EXPECT_TRUE(renderer->IsRenderDataReady());

    RenderNodeQueue queue(kMemTempAlloc);
    PerThreadPageAllocator pages;
    // The pages come from the queue's allocator, so the queue has to outlive the node data that
    // FillSpriteNode places for the node.
    pages.Initialize(queue.GetPageAllocator());
    RenderNode node{};
    node.worldMatrix.SetIdentity();
    SpriteRenderData& spriteData = sprite->GetRenderData();
    ASSERT_TRUE(FillSpriteNode(node, pages, *renderer, spriteData, spriteData.GetMeshData()));
    EXPECT_EQ(&DrawSpriteNodeFromBuffers, node.drawCallback);
    EXPECT_EQ(nullptr, node.batchDrawCallback);
    EXPECT_EQ(0u, node.batchFlags);
    EXPECT_TRUE(IsSpriteRendererNode(node));
    Clear();
    // Called through the node, as a render loop would, so the test covers the callback and the
    // data that FillSpriteNode chose together.
    node.drawCallback(&node, 0, 0, &channels);
    const std::vector<uint8_t> pixels = Read();
    EXPECT_NE(0, int(pixels[left]) + int(pixels[left + 1])) << "the moved quad";
    // Still the clear colour here: had the sprite's own first stream been bound, this texel would
    // be lit and the left one black.
    EXPECT_EQ(0, int(pixels[right]) + int(pixels[right + 1])) << "where the sprite's own vertices are";
    SpriteNodeData* nodeData = static_cast<SpriteNodeData*>(node.nodeData);
    // The node is a local one outside the queue's array, so the test gives back its two references
    // itself.
    nodeData->mesh->Release();
    nodeData->buffers->Release();
}

// Draws two nodes as one batch and counts the draw calls; the pixels do not matter, as the fan
// meshes cover none. A run ends where a mesh is too large to be merged or where the mask
// interaction changes.
TEST_F(SpriteNodeMesaTest, SmallMeshesBatchIntoRunsOfOneMaskInteraction)
{
    struct Case
    {
        const char* name;
        uint32_t first, second;
        int firstMask, secondMask;
        int drawCalls;
    };
    // The third case repeats the sizes of the first, so the mask interaction alone accounts for
    // its second draw call.
    const Case cases[] = {
        {"250 + 250 vertices: one run", 250, 250, 0, 0, 1},
        {"250 + 301 vertices: the large one alone", 250, 301, 0, 0, 2},
        {"different mask interactions: two runs", 250, 250, 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedMeshData* meshes[2] = {NewFanMesh(c.first), NewFanMesh(c.second)};
        // The GPU buffers stay null: merging works from the vertices and indices in the mesh
        // block. The node data only borrows the meshes, which are released at the end of each
        // case.
        SpriteNodeData data[2] = {};
        RenderNode nodes[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            data[i].color[0] = data[i].color[1] = data[i].color[2] = data[i].color[3] = 1.0f;
            data[i].mesh = meshes[i];
            data[i].maskInteraction = i == 0 ? c.firstMask : c.secondMask;
            nodes[i].worldMatrix.SetIdentity();
            nodes[i].nodeData = &data[i];
            nodes[i].drawCallback = &DrawSpriteNodeDynamic;
        }
        const BatchedDrawItem items[2] = {{0, 0}, {1, 0}};
        BatchedDrawContext context;
        context.channels = kChannels;
        // The counter adds up over draws, so without this the second case would include the draw
        // call of the first.
        device->ResetFrameStats();
        DrawSpriteNodesBatched(nodes, items, 2, 1, &context);
        EXPECT_EQ(c.drawCalls, device->GetFrameStats().drawCalls);
        meshes[0]->Release();
        meshes[1]->Release();
    }
}

namespace
{
    // Instanced sprites: each instance placed by its world matrix in its renderer colour.
    const char kSpriteInstancedMesaProgram[] =
        "#version 300 es\n"
        "layout(std140) uniform VeltoInstancing_Props {\n"
        "    highp mat4 velto_ObjectToWorldArray[8];\n"
        "    highp vec4 velto_SpriteRendererColorArray[8];\n"
        "};\n"
        "uniform highp float velto_BaseInstanceID;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nflat out lowp vec4 color;\n"
        "void main() {\n"
        "    int i = int(velto_BaseInstanceID) + gl_InstanceID;\n"
        "    gl_Position = velto_MatrixVP * (velto_ObjectToWorldArray[i] * in_POSITION0);\n"
        "    color = velto_SpriteRendererColorArray[i];\n"
        "}\n#endif\n"
        "#ifdef FRAGMENT\nflat in lowp vec4 color;\nout lowp vec4 c;\nvoid main() { c = color; }\n#endif\n";
}

// With instancing data the batch is one instanced draw from the sprite's GPU buffers, each instance in
// its own place and renderer colour; a node whose buffers are missing gets no draw buffers.
TEST_F(SpriteNodeMesaTest, AnInstancedBatchDrawsEverySpriteOnceFromItsBuffersInItsOwnColour)
{
    GpuProgramCreationParams params;
    GlslGpuProgramGLES* instanced =
        static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kSpriteInstancedMesaProgram, std::strlen(kSpriteInstancedMesaProgram), params));
    ASSERT_NE(nullptr, instanced);
    GpuProgramParameters instancedParameters;
    if (params.outputParameters != nullptr)
        instancedParameters = *params.outputParameters;
    InstancedPropertyLayout layout;
    const GpuProgramParameters* layouts[1] = {&instancedParameters};
    // The layout is worked out from the program's reported parameters. If the instancing block
    // were not found there, the batch would have nothing to fill, so the test stops here.
    layout.Build(layouts, 1);
    ASSERT_TRUE(layout.HasInstancing());
    std::vector<uint8_t> instancedValues;
    // The same value-free stream as in SetUp, sized by this program's layout: with one constant
    // buffer it is 1 + 1 + 3 = 5 words, or 20 bytes.
    auto word = [&](int32_t w) { instancedValues.insert(instancedValues.end(), (uint8_t*)&w, (uint8_t*)&w + 4); };
    word(kValueBlockTerminator);
    for (size_t b = 0; b < instancedParameters.m_ConstantBuffers.size(); ++b)
        word(kValueBlockTerminator);
    word(0);
    word(-1);
    word(0);
    GpuProgram* programs[5] = {instanced, nullptr, nullptr, nullptr, nullptr};
    const GpuProgramParameters* stages[5] = {&instancedParameters, nullptr, nullptr, nullptr, nullptr};
    const uint8_t* streams[5] = {instancedValues.data(), nullptr, nullptr, nullptr, nullptr};
    device->SetShadersThreadable(programs, stages, streams);
    // The services are global, so the old table is put back at the end. Use EXPECT rather than
    // ASSERT in between: an early return would leave the changed table installed for later tests.
    const CameraServices saved = GetCameraServices();
    CameraServices services = saved;
    services.isSpriteRendererNode = &IsSpriteRendererNode;
    InstallCameraServices(services);

    // The sprite's quad covers the target's upper-right quarter; the second instance moves to the
    // lower-left one.
    Sprite* sprite = NewPreparedSprite();
    const SpriteRenderData& spriteData = sprite->GetRenderData();
    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodeArray().resize_initialized(2, RenderNode{});
    // Both nodes share the sprite's mesh and buffers, but each takes its own references, so both
    // are released below.
    SpriteNodeData data[2] = {NodeData(spriteData, false), NodeData(spriteData, false)};
    const float colors[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    std::vector<InstanceEntrySlot> entries;
    for (int i = 0; i < 2; ++i)
    {
        std::memcpy(data[i].color, colors[i], sizeof(colors[i]));
        RenderNode& node = queue.GetNode(i);
        node.worldMatrix.SetIdentity();
        // Elements 12 and 13 are the x and y translation. The second instance moves by -1 on both
        // axes, from 0 to 1 down to -1 to 0, which is pixels 0 to 3.
        node.worldMatrix.m_Data[12] = node.worldMatrix.m_Data[13] = i == 0 ? 0.0f : -1.0f;
        node.nodeData = &data[i];
        node.meshID = 1;
        // The callback is the dynamic one, yet the single draw call expected below comes from the
        // instancing data in the context.
        node.drawCallback = &DrawSpriteNodeDynamic;
        entries.push_back(MakeInstanceEntryHead(uint32_t(i), 0));
    }
    const BatchedDrawItem items[2] = {{0, 0}, {1, 0}};
    BatchedDrawContext context;
    // Position is the one vertex input of the instanced program; the colour comes from the
    // per-instance array.
    context.channels = 1u << kShaderChannelVertex;
    context.instancing = &layout;
    context.instanceEntries = entries.data();
    context.instanceSlotCount = int(entries.size());
    context.queue = &queue;
    Clear();
    device->ResetFrameStats();
    DrawSpriteNodesBatched(queue.GetNodes(), items, 2, 1, &context);
    // The instances' data lives in this function's locals, so work still pending on the queue has
    // to end before they are changed or released.
    queue.WaitForFences();
    EXPECT_EQ(1, device->GetFrameStats().drawCalls);
    const std::vector<uint8_t> pixels = Read();
    struct Probe
    {
        int x, y;
        uint8_t r, g;
    };
    // The first two probes lie inside the two quads, red and green. The other two lie in the empty
    // quarters and stay black, which catches an instance moved along one axis only.
    const Probe probes[] = {{6, 6, 255, 0}, {1, 1, 0, 255}, {1, 6, 0, 0}, {6, 1, 0, 0}};
    for (const Probe& p : probes)
    {
        const size_t at = size_t(p.y * kSize + p.x) * 4;
        EXPECT_EQ(p.r, pixels[at]) << p.x << "," << p.y;
        EXPECT_EQ(p.g, pixels[at + 1]) << p.x << "," << p.y;
    }

    // The instance buffers: the sprite's own streams and sub-mesh range; none without its buffers.
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    EXPECT_EQ(1, FillSpriteInstanceDrawBuffers(queue.GetNode(0), context.channels, 0, buffers, range));
    EXPECT_EQ(data[0].buffers->indexBuffer, buffers.indexBuffer);
    // A quad is two triangles of three indices.
    EXPECT_EQ(6u, range.indexCount);
    // Taken away just for the call and put back afterwards, because Release() below goes through
    // this pointer.
    MeshBuffers* held = data[1].buffers;
    data[1].buffers = nullptr;
    MeshDrawBuffers none;
    EXPECT_EQ(0, FillSpriteInstanceDrawBuffers(queue.GetNode(1), context.channels, 0, none, range));
    data[1].buffers = held;

    for (SpriteNodeData& d : data)
        Release(d);
    InstallCameraServices(saved);
    device->DestroyGpuProgram(instanced);
}

TEST_F(SpriteNodeMesaTest, AMeshOfTwoSubMeshesIsReportedAndGivesNoNode)
{
    Sprite* sprite = NewPreparedSprite();
    SpriteRenderer* renderer = NewSpriteRenderer();
    renderer->SetSprite(sprite->GetInstanceID());
    // Changed after the sprite was prepared, so the preparation sees valid render data that has
    // one sub-mesh too many. The call returns a reference of its own, released once the change is
    // made; the sprite keeps the mesh.
    SharedMeshData* mesh = sprite->GetRenderData().AcquireUniqueMeshData();
    mesh->m_SubMeshes.push_back(mesh->m_SubMeshes[0]);
    mesh->Release();

    RenderNodeQueue queue(kMemTempAlloc);
    queue.ReserveNodes(1);
    queue.GetNodeArray().resize_initialized(1, RenderNode{});
    SceneNode record;
    record.renderer = renderer;
    const int32_t indices[1] = {0};
    RenderNodePrepareContext context;
    // A scene of one record, reached through an index list with the single entry 0; the range to
    // prepare ends at 1.
    context.nodes = queue.GetNodes();
    context.indices = indices;
    context.end = 1;
    context.sceneList.count = 1;
    context.sceneList.nodes = &record;
    context.pages.Initialize(queue.GetPageAllocator());
    // Emptied first, so the message found below can only come from this preparation.
    MesaPosted().clear();
    PrepareSpriteNodesMainThread(context);
    // No node was written, yet the position moved past the record: a bad sprite is skipped and
    // does not hold up those after it.
    EXPECT_EQ(0, context.nodeIndex);
    EXPECT_EQ(1u, context.position);
    EXPECT_NE(std::string::npos, MesaPosted().find("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.")) << MesaPosted();
}
