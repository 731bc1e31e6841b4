// The threaded client over the OpenGL ES device on a real headless Mesa context: a frame of a
// textured program drawing a grid of 1,000 quads into a render texture (program creation, state
// objects, matrices, viewport, clear, a texture upload and its sampling, buffers, draws, render
// surfaces, immediate mode, a dynamic-buffer chunk, begin/end frame, present) reads back through the client exactly as it does drawn
// directly through the device; a 6 MiB upload and a 1 MiB upload by pointer arrive intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    int64_t MesaClientShell(GfxShellQuery query)
    {
        if (query == GfxShellQuery::SelectedRenderingAPI)
            return 3;
        return MachineGfxShellAnswer(query);
    }

    class ThreadedMesaEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            InitializeShaderPropertyNames();
            InitializeGraphicsCaps();
            InstallMiscLayer();
        }
        void ResetAfterTest() override
        {
            SetRealGfxDevice(nullptr);
            SetRealGfxDeviceThread(CurrentThreadID());
            ShutdownDisplayForGLES();
            ResetGfxDeviceServices();
            ResetGLESServices();
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
        }
    };

    const char kMesaClientProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "uniform lowp vec4 _Color;\n"
        "uniform lowp sampler2D _MainTex;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec2 in_TEXCOORD0;\nout highp vec2 uv;\n"
        "void main() { uv = in_TEXCOORD0; gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n#endif\n"
        "#ifdef FRAGMENT\nin highp vec2 uv;\nout lowp vec4 c;\nvoid main() { c = _Color * texture(_MainTex, uv); }\n#endif\n";

    enum MesaStack
    {
        kMesaDirect = 0,
        kMesaClientNonThreaded = 1,
        kMesaClientThreaded = 2,
    };

    // The device of one stack: the OpenGL ES device alone, or the client in front of it.
    struct MesaClientStack
    {
        GfxDevice* real = nullptr;
        GfxDeviceClient* client = nullptr;

        explicit MesaClientStack(int mode)
        {
            InstallEGLLayer();
            GfxDeviceServices services = GetGfxDeviceServices();
            services.queryShell = &MesaClientShell;
            InstallGfxDeviceServices(services);
            // Textures are found through the id map, as after graphics start-up.
            TextureIdMap::Create();
            real = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
            if (real == nullptr)
                return;
            SetRealGfxDevice(real);
            SetRealGfxDeviceThread(CurrentThreadID());
            if (mode == kMesaDirect)
                return;
            client = VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0, kGfxMainQueueSize, mode);
            client->SetRealGfxDevice(real);
            if (mode == kMesaClientThreaded)
                client->GetWorker()->StartThread();
        }
        ~MesaClientStack()
        {
            if (client != nullptr)
                VELTO_DELETE(client, kMemGfxDevice);  // the worker destroys the real device
            else if (real != nullptr)
                VELTO_DELETE(real, kMemGfxDevice);
            SetRealGfxDevice(nullptr);
            ShutdownDisplayForGLES();
            TextureIdMap::Destroy();
        }
        GfxDevice& Device() { return client != nullptr ? static_cast<GfxDevice&>(*client) : *real; }
    };

    TextureID MesaTextureID(GfxDevice& device) { return device.CreateTextureID(); }

    // Binds the program as a pass does: a threadable device gets the packed values, the client
    // packs them itself.
    void MesaBindProgram(GfxDevice& device, GpuProgram* program, const GpuProgramParameters* parameters, const ShaderPropertySheet& sheet)
    {
        GpuProgram* programs[kShaderStageCount] = {program};
        const GpuProgramParameters* layouts[kShaderStageCount] = {parameters};
        if (!device.IsThreadable())
        {
            device.SetShadersMainThread(programs, layouts, &sheet);
            return;
        }
        GpuProgramStageRecord records[kShaderStageCount];
        records[0].program = program;
        records[0].parameters = parameters;
        ParameterLookupContext lookup;
        lookup.first = &sheet;
        lookup.builtins = &device.GetBuiltinParamValues();
        GpuProgramValueStream stream;
        GpuProgram* outPrograms[kShaderStageCount];
        const GpuProgramParameters* outLayouts[kShaderStageCount];
        const uint8_t* values[kShaderStageCount];
        WriteStageValueStreams(stream, outPrograms, outLayouts, values, records, lookup);
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(outPrograms, outLayouts, values);
    }

    struct MesaFrameOptions
    {
        int width = 64;
        int height = 64;
        int textureWidth = 16;
        int textureHeight = 16;
        bool textureByPointer = false;
        int columns = 40;
        int rows = 25;
    };

    std::vector<uint8_t> MesaTexturePixels(int width, int height)
    {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * 37u + (i >> 10) * 11u) & 0xFF);
        return pixels;
    }

    // One frame: the grid of quads sampling the texture, read back from the render texture.
    std::vector<uint8_t> DrawMesaFrame(GfxDevice& device, const MesaFrameOptions& options)
    {
        device.BeginFrame();
        GpuProgramCreationParams params;
        GpuProgramSource source;
        source.data = kMesaClientProgram;
        source.size = sizeof(kMesaClientProgram) - 1;
        source.params = &params;
        int result = 0;
        GpuProgram* program = device.CreateGpuProgram(4, &source, &result);
        EXPECT_EQ(1, result);
        if (program == nullptr)
            return {};
        const GpuProgramParameters layout = *params.outputParameters;

        RenderSurfaceBase* color = device.CreateRenderColorSurface(MesaTextureID(device), options.width, options.height, 1, 1, 2, 0, 0);
        RenderSurfaceBase* depth = device.CreateRenderDepthSurface(MesaTextureID(device), options.width, options.height, 1, 1, 2, 2, 0);
        RenderTargetSetup target;
        target.color[0] = color;
        target.depth = depth;
        target.colorCount = 1;
        device.SetRenderTargets(target);
        device.SetViewport(RectInt{0, 0, options.width, options.height});
        const float clearColor[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        device.Clear(7, clearColor, 1.0f, 0);

        GfxRasterState raster;
        raster.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depthState;
        depthState.depthWrite = 1;
        depthState.depthFunc = 4;
        device.SetDepthState(device.CreateDepthState(depthState));
        GfxBlendState blend;
        device.SetBlendState(device.CreateBlendState(blend));

        const TextureID texture = MesaTextureID(device);
        const std::vector<uint8_t> pixels = MesaTexturePixels(options.textureWidth, options.textureHeight);
        device.UploadTexture2D(texture, 2, pixels.data(), int(pixels.size()), options.textureWidth, options.textureHeight,
                               8 /* R8G8B8A8 UNorm */, 1, options.textureByPointer ? 1u : 0u, 0);
        GfxTextureSamplingParams sampling;
        sampling.filterMode = 0;  // point: every texel lands as it is
        sampling.wrapU = sampling.wrapV = 1;
        device.SetTextureParams(texture, sampling);

        ShaderPropertySheet sheet(kMemTempAlloc);
        // A whole-target quad shows the texture as it is; the grid tints it.
        const Vector4f tint = options.columns == 1 ? Vector4f(1.0f, 1.0f, 1.0f, 1.0f) : Vector4f(1.0f, 0.75f, 0.5f, 1.0f);
        sheet.SetVector(ShaderPropertyNameToID("_Color"), tint, 0);
        sheet.SetTextureParams(ShaderPropertyNameToID("_MainTex"), int32_t(texture.id), 2, 0);

        // A quad of two units with texture coordinates over the whole texture.
        const float vertices[20] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(vertices);
        vertexDesc.target = kGfxBufferTargetVertex;
        vertexDesc.stride = 20;
        GfxBuffer* vertexBuffer = device.CreateBuffer(vertexDesc, vertices, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(indices);
        indexDesc.target = kGfxBufferTargetIndex;
        indexDesc.stride = 2;
        GfxBuffer* indexBuffer = device.CreateBuffer(indexDesc, indices, 0);
        VertexChannelsInfo channels = {};
        channels.channels[kShaderChannelVertex].dimension = 3;
        channels.channels[kShaderChannelTexCoord0].offset = 12;
        channels.channels[kShaderChannelTexCoord0].dimension = 2;
        VertexDeclaration* declaration = device.GetVertexDeclaration(channels);
        VertexStreamSource stream;
        stream.buffer = vertexBuffer;
        stream.stride = 20;

        Matrix4x4f identity;
        identity.SetIdentity();
        // The view matrix makes the view-projection product: the projection goes first.
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        for (int row = 0; row < options.rows; ++row)
        {
            for (int column = 0; column < options.columns; ++column)
            {
                Matrix4x4f world;
                world.SetIdentity();
                const float cellX = 2.0f / float(options.columns);
                const float cellY = 2.0f / float(options.rows);
                world.m_Data[0] = 0.4f * cellX;
                world.m_Data[5] = 0.4f * cellY;
                world.m_Data[12] = -1.0f + cellX * (float(column) + 0.5f);
                world.m_Data[13] = -1.0f + cellY * (float(row) + 0.5f);
                device.SetWorldMatrix(world);
                MesaBindProgram(device, program, &layout, sheet);
                device.DrawBuffers(indexBuffer, 2, &stream, 1, &range, 1, declaration);
            }
        }
        // One quad over the whole target last, so every texel of a large texture is compared.
        device.SetWorldMatrix(identity);
        MesaBindProgram(device, program, &layout, sheet);
        if (options.columns == 1)
            device.DrawBuffers(indexBuffer, 2, &stream, 1, &range, 1, declaration);
        else
        {
            // An immediate-mode quad over the upper right corner, through the device's own dynamic buffer.
            device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
            const float corners[4][2] = {{0.5f, 0.5f}, {0.9f, 0.5f}, {0.9f, 0.9f}, {0.5f, 0.9f}};
            for (const float* corner : corners)
            {
                device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
                device.ImmediateVertex(corner[0], corner[1], -0.5f);
            }
            device.ImmediateEnd();
            // A quad over the lower left corner from a chunk of the device's dynamic buffer: through
            // a client the chunk is staged on the main thread and written into the real chunk by the worker.
            DynamicVBO* vbo = device.GetDynamicVBO();
            DynamicVBOChunkHandle chunk;
            EXPECT_TRUE(vbo != nullptr && vbo->GetChunk(20, 4, 6, kPrimitiveTriangles, &chunk));
            if (chunk.vbPtr != nullptr && chunk.ibPtr != nullptr)
            {
                const float chunkVertices[20] = {-0.9f, -0.9f, 0.5f, 0.1f, 0.2f, -0.4f, -0.9f, 0.5f, 0.9f, 0.2f,
                                                 -0.4f, -0.4f, 0.5f, 0.9f, 0.7f, -0.9f, -0.4f, 0.5f, 0.1f, 0.7f};
                std::memcpy(chunk.vbPtr, chunkVertices, sizeof(chunkVertices));
                std::memcpy(chunk.ibPtr, indices, sizeof(indices));
                vbo->ReleaseChunk(chunk, 4, 6);
                vbo->DrawChunk(chunk, declaration, nullptr, 0);
            }
            if (device.IsThreadable())
                EXPECT_EQ(options.columns * options.rows + 2, device.GetFrameStats().drawCalls);
        }

        std::vector<uint8_t> readback(size_t(options.width) * size_t(options.height) * 4, 0xEE);
        ImageReference image(options.width, options.height, options.width * 4, kTexFormatRGBA32, readback.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, options.width, options.height, 0, 0));
        device.EndFrame();
        device.PresentFrame();

        device.DeleteBuffer(vertexBuffer);
        device.DeleteBuffer(indexBuffer);
        device.DeleteTexture(texture);
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
        device.DestroyGpuProgram(program);
        device.FinishRendering();
        return readback;
    }

    std::vector<uint8_t> MesaFrameOn(int mode, const MesaFrameOptions& options)
    {
        MesaClientStack stack(mode);
        if (stack.real == nullptr)
            return {};
        return DrawMesaFrame(stack.Device(), options);
    }
}

VELTO_TEST_ENVIRONMENT(ThreadedMesaEnvironment);

TEST(ThreadedClientMesa, TheGridFrameReadsBackThroughBothClientsAsDrawnDirectly)
{
    MesaFrameOptions options;
    const std::vector<uint8_t> direct = MesaFrameOn(kMesaDirect, options);
    ASSERT_FALSE(direct.empty()) << "no headless OpenGL ES 3 context";
    // The frame is not trivial: the clear, the quads and several texels of the texture show.
    std::vector<uint32_t> distinct;
    for (size_t i = 0; i < direct.size(); i += 4)
    {
        uint32_t pixel;
        std::memcpy(&pixel, direct.data() + i, 4);
        if (std::find(distinct.begin(), distinct.end(), pixel) == distinct.end())
            distinct.push_back(pixel);
    }
    EXPECT_GT(distinct.size(), 3u);
    EXPECT_EQ(direct, MesaFrameOn(kMesaClientThreaded, options));
    EXPECT_EQ(direct, MesaFrameOn(kMesaClientNonThreaded, options));
}

TEST(ThreadedClientMesa, LargeUploadsAndUploadsByPointerArriveIntact)
{
    struct Case
    {
        int width, height;
        bool byPointer;
    };
    // 6 MiB passes the ring in pieces; 1 MiB travels as its pointer.
    const Case cases[] = {{1024, 1536, false}, {512, 512, true}};
    for (const Case& c : cases)
    {
        MesaFrameOptions options;
        options.width = c.width;
        options.height = c.height;
        options.textureWidth = c.width;
        options.textureHeight = c.height;
        options.textureByPointer = c.byPointer;
        options.columns = options.rows = 1;
        const std::vector<uint8_t> threaded = MesaFrameOn(kMesaClientThreaded, options);
        ASSERT_FALSE(threaded.empty()) << "no headless OpenGL ES 3 context";
        // The last quad covers the target texel for texel, untinted: the read-back is the upload.
        EXPECT_TRUE(threaded == MesaTexturePixels(c.width, c.height)) << c.width << " x " << c.height;
        EXPECT_EQ(MesaFrameOn(kMesaDirect, options), threaded) << c.width << " x " << c.height;
    }
}
