/*
 * Sets up what an instanced draw of the grid needs, then supplies the nodes and the draw callback.
 * The constructor compiles the program, creates the quad's buffers and the render target, fixes
 * the device state and ends by binding the program. FillNodes then writes a queue and its instance
 * entries, and GetDrawBuffers answers with the same quad for whichever node is asked about. That
 * callback is static and finds its scene through Current, so only one scene should be alive at a
 * time.
 */
#pragma once
// A grid of one-pixel quads drawn instanced on the OpenGL ES device: a render texture of columns x
// rows pixels, a program whose instancing block holds 500 matrices and 500 colours, a quad mesh, and
// render nodes placing instance i on pixel (i % columns, i / columns) in its own colour. Shared by the
// Mesa tests and the instancing benchmark.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// The full grid has 40 * 30 = 1200 cells, more than the 500 instances one block holds, so drawing
// it takes at least three draws: 500, 500 and 200.
enum { kInstancingMesaColumns = 40, kInstancingMesaRows = 30 };

// Under std140 a matrix takes 64 bytes and a vec4 takes 16, so the colours start at byte 32000 and
// the block is 40000 bytes long. The base instance is added because gl_InstanceID restarts at 0
// for each draw.
inline const char kInstancingMesaProgram[] =
    "#version 300 es\n"
    "layout(std140) uniform VeltoInstancing_Props {\n"
    "    highp mat4 velto_ObjectToWorldArray[500];\n"
    "    highp vec4 _Color[500];\n"
    "};\n"
    "uniform highp float velto_BaseInstanceID;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nflat out lowp vec4 color;\n"
    "void main() {\n"
    "    int i = int(velto_BaseInstanceID) + gl_InstanceID;\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorldArray[i] * in_POSITION0);\n"
    "    color = _Color[i];\n"
    "}\n#endif\n"
    "#ifdef FRAGMENT\nflat in lowp vec4 color;\nout lowp vec4 c;\nvoid main() { c = color; }\n#endif\n";

// The same with the values in one struct array whose length is the placeholder 2 until the device
// compiles the variant for the instance count the buffers are sized for (variable count).
inline const char kInstancingMesaVariableProgram[] =
    "#version 300 es\n"
    "#ifndef VELTO_RUNTIME_INSTANCING_ARRAY_SIZE\n#define VELTO_RUNTIME_INSTANCING_ARRAY_SIZE 2\n#endif\n"
    "struct PropsStruct { highp mat4 velto_ObjectToWorldArray; highp vec4 _Color; };\n"
    "layout(std140) uniform VeltoInstancing_Props { PropsStruct PropsArray[VELTO_RUNTIME_INSTANCING_ARRAY_SIZE]; };\n"
    "uniform highp float velto_BaseInstanceID;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nflat out lowp vec4 color;\n"
    "void main() {\n"
    "    int i = int(velto_BaseInstanceID) + gl_InstanceID;\n"
    "    gl_Position = velto_MatrixVP * (PropsArray[i].velto_ObjectToWorldArray * in_POSITION0);\n"
    "    color = PropsArray[i]._Color;\n"
    "}\n#endif\n"
    "#ifdef FRAGMENT\nflat in lowp vec4 color;\nout lowp vec4 c;\nvoid main() { c = color; }\n#endif\n";

struct InstancingMesaScene
{
    // Used again in the destructor, so the device must outlive the scene.
    GfxDeviceGLES& device;
    int columns;
    int rows;
    GlslGpuProgramGLES* program = nullptr;
    GpuProgramParameters parameters;
    InstancedPropertyLayout layout;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    RenderSurfaceBase* target = nullptr;
    std::vector<uint8_t> values;

    static InstancingMesaScene*& Current()
    {
        static InstancingMesaScene* s_Current = nullptr;
        return s_Current;
    }

    // Red takes the low five bits of i, green the next five, and blue repeats the low three. For i
    // = 37 that gives 5 * 8 = 40, 1 * 8 = 8 and 255 - 5 * 16 = 175. Blue never falls below 143, so
    // a drawn cell differs from the black clear colour. Colours repeat after 1024 instances: 1024
    // looks like 0.
    static void ColorBytes(int i, uint8_t out[4])
    {
        out[0] = uint8_t((i & 31) * 8);
        out[1] = uint8_t(((i >> 5) & 31) * 8);
        out[2] = uint8_t(255 - (i & 7) * 16);
        out[3] = 255;
    }

    InstancingMesaScene(GfxDeviceGLES& d, int columnCount, int rowCount, const char* source = kInstancingMesaProgram)
        : device(d), columns(columnCount), rows(rowCount)
    {
        Current() = this;
        GpuProgramCreationParams params;
        program = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(source, std::strlen(source), params));
        if (params.outputParameters != nullptr)
            parameters = *params.outputParameters;
        const GpuProgramParameters* programs[1] = {&parameters};
        layout.Build(programs, 1);

        // The corners run from 0 to 1 rather than around the centre, so the translation in
        // CellMatrix is the cell's lower left corner.
        const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(positions);
        vertexDesc.target = kGfxBufferTargetVertex;
        vertexDesc.stride = 12;
        vertices = device.CreateBuffer(vertexDesc, positions, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(quad);
        indexDesc.target = kGfxBufferTargetIndex;
        indexDesc.stride = 2;
        indices = device.CreateBuffer(indexDesc, quad, 0);
        alignas(4) uint8_t channels[48] = {};
        channels[3] = 3;
        declaration = device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(channels));

        TextureID id;
        id.id = 7001;
        target = device.CreateRenderColorSurface(id, columns, rows, 1, 1, 2, 0, 0);
        RenderTargetSetup setup;
        setup.color[0] = target;
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        // The viewport has the target's exact size, which makes one grid cell cover one pixel.
        RectInt viewport;
        viewport.width = columns;
        viewport.height = rows;
        device.SetViewport(viewport);
        const float black[4] = {0, 0, 0, 1};
        device.Clear(1, black, 1.0f, 0);
        GfxRasterState raster;
        raster.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = 8;
        device.SetDepthState(device.CreateDepthState(depth));
        // With identity view and projection, the matrices from CellMatrix map straight to clip
        // space.
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);

        // The program with an empty value stream.
        auto word = [this](int32_t w) { values.insert(values.end(), (uint8_t*)&w, (uint8_t*)&w + 4); };
        // The stream opens with one terminator and gets another for each constant buffer. With one
        // buffer and the three closing words that is five words, or 20 bytes.
        word(kValueBlockTerminator);
        for (size_t b = 0; b < parameters.m_ConstantBuffers.size(); ++b)
            word(kValueBlockTerminator);
        word(0);
        word(-1);
        word(0);
        Bind();
    }

    // Changes no member, so it can be called again after another program was set. It passes a raw
    // pointer into values, which must not grow while the device reads it.
    void Bind()
    {
        // One GLSL source carries both stages, so the program fills the first slot and the other
        // four stay null.
        GpuProgram* programs[5] = {program, nullptr, nullptr, nullptr, nullptr};
        const GpuProgramParameters* layouts[5] = {&parameters, nullptr, nullptr, nullptr, nullptr};
        const uint8_t* streams[5] = {values.data(), nullptr, nullptr, nullptr, nullptr};
        device.SetShadersThreadable(programs, layouts, streams);
    }

    ~InstancingMesaScene()
    {
        device.DestroyRenderSurface(target);
        device.DeleteBuffer(vertices);
        device.DeleteBuffer(indices);
        device.DestroyGpuProgram(program);
        Current() = nullptr;
    }

    // The world matrix that puts the unit quad on pixel cell i.
    Matrix4x4f CellMatrix(int i) const
    {
        Matrix4x4f m;
        m.SetIdentity();
        // Clip space is 2 units wide and high, so a 40 by 30 grid has cells of 0.05 by 0.0667.
        const float width = 2.0f / float(columns), height = 2.0f / float(rows);
        m.m_Data[0] = width;
        m.m_Data[5] = height;
        // Elements 12 and 13 are the translation of a column-major matrix. On the 40 by 30 grid i
        // = 41 is column 1, row 1, which lands at -1 + 0.05 = -0.95 and -1 + 0.0667 = -0.9333.
        m.m_Data[12] = -1.0f + width * float(i % columns);
        m.m_Data[13] = -1.0f + height * float(i / columns);
        return m;
    }

    // count nodes with their cell matrices and a custom sheet holding their colour (one layout).
    void FillNodes(RenderNodeQueue& queue, std::vector<InstanceEntrySlot>& entries, int count) const
    {
        const int32_t colorName = ShaderPropertyNameToID("_Color");
        queue.GetNodeArray().resize_initialized(size_t(count), RenderNode{});
        entries.clear();
        for (int i = 0; i < count; ++i)
        {
            RenderNode& node = queue.GetNode(i);
            node.worldMatrix = CellMatrix(i);
            node.meshID = 1;
            // The node gets the reference made here; nothing in this function releases it.
            ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
            uint8_t bytes[4];
            ColorBytes(i, bytes);
            // Dividing by 255 lets a normalised 8-bit target round back to the values of
            // ColorBytes.
            sheet->SetVector(colorName, Vector4f(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 1.0f), 0);
            node.customProperties = sheet;
            node.customPropertiesHash = 0xC0105;
            entries.push_back(MakeInstanceEntryHead(uint32_t(i), 0));
        }
    }

    static int GetDrawBuffers(const RenderNode&, uint32_t, int, MeshDrawBuffers& buffers, DrawBuffersRange& range)
    {
        // Dereferenced without a check, so a scene must be alive whenever a draw calls this.
        InstancingMesaScene& scene = *Current();
        buffers.indexBuffer = scene.indices;
        buffers.streamCount = 1;
        buffers.streams[0].buffer = scene.vertices;
        buffers.streams[0].stride = 12;
        buffers.vertexDeclaration = scene.declaration;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        return 1;
    }
};
