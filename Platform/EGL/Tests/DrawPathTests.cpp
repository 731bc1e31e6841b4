// The OpenGL ES device's draw path on Mesa: a GLSL program with its values and the built-in matrices
// drawing an indexed quad into a render texture, attribute rebinding per base vertex, primitive
// statistics, stereo instancing and the draws that draw nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    // Both stages share this text and are told apart by the defines. The colour comes from the
    // value stream that Scene::Bind builds, and the matrices come from the device.
    const char kQuadProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "uniform lowp vec4 _Color;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = _Color; }\n#endif\n";

    struct Scene
    {
        // Not owned. The destructor frees the buffers and the program through it, so the device
        // must outlive the scene.
        GfxDeviceGLES* device = nullptr;
        GlslGpuProgramGLES* program = nullptr;
        GpuProgramParameters layout;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        VertexDeclaration* declaration = nullptr;
        VertexStreamSource stream;

        explicit Scene(GfxDeviceGLES* d) : device(d)
        {
            GpuProgramCreationParams params;
            program = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kQuadProgram, sizeof(kQuadProgram) - 1, params));
            // Copied because params is gone after the constructor, while Bind needs the layout for
            // each colour it sets.
            layout = *params.outputParameters;
            // Four corners of a quad 0.5 wide around the origin, then the same quad again: a base
            // vertex of 4 reads the second copy.
            const float positions[24] = {-0.25f, -0.25f, 0, 0.25f, -0.25f, 0, 0.25f, 0.25f, 0, -0.25f, 0.25f, 0,
                                         -0.25f, -0.25f, 0, 0.25f, -0.25f, 0, 0.25f, 0.25f, 0, -0.25f, 0.25f, 0};
            // Two triangles share the diagonal from corner 0 to corner 2, so four corners serve
            // six indices.
            const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
            GfxBufferDesc vertexDesc;
            vertexDesc.size = sizeof(positions);
            vertexDesc.target = kGfxBufferTargetVertex;
            // Three floats of 4 bytes make 12, the same stride the stream source uses below.
            vertexDesc.stride = 12;
            vertices = device->CreateBuffer(vertexDesc, positions, 0);
            GfxBufferDesc indexDesc;
            indexDesc.size = sizeof(quad);
            indexDesc.target = kGfxBufferTargetIndex;
            indexDesc.stride = 2;
            indices = device->CreateBuffer(indexDesc, quad, 0);
            // The bytes are read below as a VertexChannelsInfo, hence the alignment. The remaining
            // bytes stay zero, leaving position as the one channel described.
            alignas(4) uint8_t channels[48] = {};
            channels[3] = 3;  // position: stream 0, offset 0, float, 3 components
            declaration = device->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(channels));
            stream.buffer = vertices;
            stream.stride = 12;
        }
        ~Scene()
        {
            device->DeleteBuffer(vertices);
            device->DeleteBuffer(indices);
            device->DestroyGpuProgram(program);
        }

        // Binds the program with the colour.
        void Bind(const float color[4])
        {
            // This is the index in the layout's value list, not a GL location. It stays -1 when
            // the program has no _Color, and the stream is then built without it.
            int position = -1;
            for (size_t i = 0; i < layout.m_Values.size(); ++i)
                if (layout.m_Values[i].nameID == ShaderPropertyNameToID("_Color"))
                    position = (int)i;
            std::vector<uint8_t> stream;
            // Appends the four bytes of a word in the machine's own order. The local stream hides
            // the member of the same name, which describes the vertex buffer.
            auto word = [&stream](int32_t w) { stream.insert(stream.end(), (uint8_t*)&w, (uint8_t*)&w + 4); };
            if (position >= 0)
            {
                // The header has 1 in its upper half and the value's index in its lower half:
                // index 2 gives 0x10002. The 16 bytes of the colour follow directly.
                word((int32_t)(1u << 16 | (uint32_t)position));
                stream.insert(stream.end(), (const uint8_t*)color, (const uint8_t*)(color + 4));
            }
            // The terminator closes the list of values. With a colour the stream is 4 + 16 + 16 =
            // 36 bytes long, without one just these last 16.
            word(kValueBlockTerminator);
            word(0);
            word(-1);
            word(0);
            GpuProgram* programs[5] = {program, nullptr, nullptr, nullptr, nullptr};
            const GpuProgramParameters* layouts[5] = {&layout, nullptr, nullptr, nullptr, nullptr};
            // The pointer leads into a local vector, so the bytes are valid just until Bind
            // returns.
            const uint8_t* values[5] = {stream.data(), nullptr, nullptr, nullptr, nullptr};
            device->SetShadersThreadable(programs, layouts, values);
        }

        // The 2 is the size of an index in bytes and matches the 16-bit index buffer. One vertex
        // stream is passed.
        void Draw(const DrawBuffersRange* ranges, int count) { device->DrawBuffers(indices, 2, &stream, 1, ranges, count, declaration); }
    };

    // Describes the six indices of one quad. The base vertex is added to each index, so 4 turns
    // corner 0 into vertex 4, the start of the second copy.
    DrawBuffersRange QuadRange(uint32_t baseVertex = 0)
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        range.baseVertex = baseVertex;
        return range;
    }

    Matrix4x4f Translation(float x, float y)
    {
        Matrix4x4f m;
        m.SetIdentity();
        // The matrix is stored by columns, so elements 12 and 13 are the x and y of the
        // translation.
        m.m_Data[12] = x;
        m.m_Data[13] = y;
        return m;
    }

    // Counting stand-ins for entries of the device's table.
    int s_PointerCalls = 0;
    // Holds the instance count of each instanced draw in order, so a test can check how many draws
    // there were as well as their size.
    std::vector<int> s_Instances;
    int s_ElementDraws = 0;
    PFNGLVERTEXATTRIBPOINTERPROC s_RealPointer;
    PFNGLDRAWELEMENTSINSTANCEDPROC s_RealInstanced;
    PFNGLDRAWELEMENTSPROC s_RealElements;
    // Counts how often an attribute is pointed at a buffer, then forwards the call so that drawing
    // still works.
    void GL_APIENTRY CountingPointer(GLuint a, GLint n, GLenum t, GLboolean norm, GLsizei stride, const void* p)
    {
        ++s_PointerCalls;
        s_RealPointer(a, n, t, norm, stride, p);
    }
    void GL_APIENTRY CountingInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instances)
    {
        s_Instances.push_back(instances);
        s_RealInstanced(mode, count, type, indices, instances);
    }
    void GL_APIENTRY CountingElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        ++s_ElementDraws;
        s_RealElements(mode, count, type, indices);
    }
    // Fetches the real entries before replacing them. A second call on the same table would take
    // the wrappers for the real entries, and they would then call themselves without end.
    void InstallCounters(ApiGLES& api)
    {
        s_PointerCalls = 0;
        s_ElementDraws = 0;
        s_Instances.clear();
        s_RealPointer = reinterpret_cast<PFNGLVERTEXATTRIBPOINTERPROC>(api.GetEntry(kGL_glVertexAttribPointer));
        s_RealInstanced = reinterpret_cast<PFNGLDRAWELEMENTSINSTANCEDPROC>(api.GetEntry(kGL_glDrawElementsInstanced));
        s_RealElements = reinterpret_cast<PFNGLDRAWELEMENTSPROC>(api.GetEntry(kGL_glDrawElements));
        api.SetEntry(kGL_glVertexAttribPointer, reinterpret_cast<void*>(&CountingPointer));
        api.SetEntry(kGL_glDrawElementsInstanced, reinterpret_cast<void*>(&CountingInstanced));
        api.SetEntry(kGL_glDrawElements, reinterpret_cast<void*>(&CountingElements));
    }

    TextureID MakeTextureID(uint32_t value)
    {
        TextureID id;
        id.id = value;
        return id;
    }

    // An 8 x 8 render texture cleared to black as the only target, culling off.
    RenderSurfaceBase* MakeTarget(GfxDeviceGLES& device)
    {
        RenderSurfaceBase* color = device.CreateRenderColorSurface(MakeTextureID(3001), 8, 8, 1, 1, 2, 0, 0);
        RenderTargetSetup target;
        target.color[0] = color;
        target.colorCount = 1;
        device.SetRenderTargets(target);
        RectInt viewport;
        viewport.width = 8;
        viewport.height = 8;
        device.SetViewport(viewport);
        const float black[4] = {0, 0, 0, 1};
        // The black background makes pixels outside the drawn shape read 0.
        device.Clear(1, black, 1.0f, 0);
        GfxRasterState raster;
        raster.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = 8;  // always
        device.SetDepthState(device.CreateDepthState(depth));
        Matrix4x4f identity;
        identity.SetIdentity();
        // With identity view and projection, world coordinates are clip coordinates, and a test
        // can work out pixels from the world matrix alone.
        device.SetProjectionMatrix(identity);
        device.SetViewMatrix(identity);
        return color;
    }
}

TEST(DrawPathMesa, AnIndexedQuadLandsWhereTheWorldMatrixPutsItInTheProgramsColour)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    RenderSurfaceBase* target = MakeTarget(*device);
    Scene scene(device);
    ASSERT_TRUE(scene.program->IsSupported());
    // Green at 0.5 is 127.5 of 255 and may round either way, so the check below allows a
    // difference of 1.
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    scene.Bind(orange);
    // The translation moves the quad from [-0.25, 0.25] to [0.25, 0.75]. On 8 pixels the edges
    // fall at (0.25 + 1) / 2 * 8 = 5 and (0.75 + 1) / 2 * 8 = 7.
    device->SetWorldMatrix(Translation(0.5f, 0.5f));
    const DrawBuffersRange range = QuadRange();
    scene.Draw(&range, 1);

    std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
    ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    // The quad covers [0.25, 0.75] of clip space in x and y: pixels 5 and 6.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint8_t* pixel = pixels.data() + (y * 8 + x) * 4;
            const bool inside = x >= 5 && x <= 6 && y >= 5 && y <= 6;
            EXPECT_EQ(pixel[0], inside ? 255 : 0) << x << ", " << y;
            EXPECT_NEAR(pixel[1], inside ? 128 : 0, 1) << x << ", " << y;
        }
    EXPECT_EQ(device->GetFrameStats().drawCalls, 1);
    // Six indices of a triangle list make two triangles.
    EXPECT_EQ(device->GetFrameStats().triangles, 2);
    device->DestroyRenderSurface(target);
}

TEST(DrawPathMesa, BaseVerticesWithoutBaseVertexDrawsRebindOnceAtTheirOffset)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    // Without these draws GL cannot add the base vertex itself, so the device has to shift the
    // attribute pointers instead.
    GetGraphicsCaps().gles.hasBaseVertex = false;
    RenderSurfaceBase* target = MakeTarget(*device);
    Scene scene(device);
    const float white[4] = {1, 1, 1, 1};
    scene.Bind(white);
    // Installed just before the draw, so the count covers the attribute setup of these three
    // ranges alone.
    InstallCounters(device->GetApi());
    // The first range points the attribute at offset 0 and the second moves it to vertex 4. The
    // third has the same base and can reuse the pointer, which makes two calls for three ranges.
    const DrawBuffersRange ranges[3] = {QuadRange(0), QuadRange(4), QuadRange(4)};
    scene.Draw(ranges, 3);
    EXPECT_EQ(s_PointerCalls, 2);
    void* pointer = nullptr;
    auto getPointer = reinterpret_cast<void(GL_APIENTRYP)(GLuint, GLenum, void**)>(GetGLProcAddress("glGetVertexAttribPointerv"));
    ASSERT_NE(getPointer, nullptr);
    // The query returns the pointer last set for attribute 0. With a vertex buffer bound it is a
    // byte offset, here 4 vertices of 12 bytes, or 48.
    getPointer(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ((uintptr_t)pointer, 4u * 12u);
    EXPECT_EQ(device->GetFrameStats().drawCalls, 3);
    // The three ranges went in through one call, so they count as one batch but three draw calls.
    EXPECT_EQ(device->GetFrameStats().batches, 1);
    device->DestroyRenderSurface(target);
}

TEST(DrawPathMesa, QuadsCountTwoTrianglesPerFourIndicesAndStereoInstancingDrawsBothEyes)
{
    // Six indices hold one whole quad, and the two left over are ignored: 6 / 4 = 1, times 2
    // triangles.
    EXPECT_EQ(CountPrimitivesGLES(kPrimitiveQuads, 6), 2);
    // A strip gives a triangle for each index after the first two, so 5 - 2 = 3. The line strip
    // below loses just one, 4 - 1 = 3.
    EXPECT_EQ(CountPrimitivesGLES(kPrimitiveTriangleStrip, 5), 3);
    EXPECT_EQ(CountPrimitivesGLES(kPrimitiveLineStrip, 4), 3);
    EXPECT_EQ(CountPrimitivesGLES(kPrimitivePoints, 4), 4);

    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    RenderSurfaceBase* target = MakeTarget(*device);
    Scene scene(device);
    const float white[4] = {1, 1, 1, 1};
    scene.Bind(white);
    InstallCounters(device->GetApi());
    // In this mode the device turns a plain draw into an instanced one with an instance for each
    // eye, hence the 2 checked below.
    device->SetSinglePassStereoMode(2);
    const DrawBuffersRange range = QuadRange();
    scene.Draw(&range, 1);
    // Switched back so that the draws further down go through the plain entry, which has its own
    // counter.
    device->SetSinglePassStereoMode(0);
    // An assertion rather than an expectation, because the next line reads the first element.
    ASSERT_EQ(s_Instances.size(), 1u);
    EXPECT_EQ(s_Instances[0], 2);

    // Index-only draws need an index buffer.
    s_ElementDraws = 0;
    // With no index buffer bound, GL would take the offset as an address in memory, so the device
    // must return before making the call.
    device->DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, 6, 1, 0);
    EXPECT_EQ(s_ElementDraws, 0);
    device->DrawIndexedNullGeometry(kPrimitiveTriangles, scene.indices, 6, 1, 0);
    EXPECT_EQ(s_ElementDraws, 1);

    // A static buffer cannot be written through a mapping.
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = 0;
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);
    // Mapping is reported as available, so the null below comes from the buffer's usage and not
    // from a missing capability.
    GetGraphicsCaps().gles.hasMapBufferRange = true;
    EXPECT_EQ(device->BeginBufferWrite(buffer, 0, 16), nullptr);
    device->DeleteBuffer(buffer);
    device->DestroyRenderSurface(target);
}

TEST(DrawPathMesa, AGrabFromATextureTargetIsDrawnByTheBlitter)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
    ASSERT_NE(device, nullptr);
    // MakeTarget leaves this surface as the current render target, and that is what the grab reads
    // from.
    RenderSurfaceBase* source = MakeTarget(*device);
    const float red[4] = {1, 0, 0, 1};
    device->Clear(1, red, 1.0f, 0);
    RenderSurfaceBase* destination = device->CreateRenderColorSurface(MakeTextureID(3102), 4, 4, 1, 1, 2, 0, 0);
    // The rectangle starts at 2, 2 and is 4 x 4, so it lies wholly inside the 8 x 8 source and
    // matches the size of the destination.
    device->GrabIntoRenderTexture(destination, nullptr, 2, 2, 4, 4);
    ASSERT_NE(device->GetFramebufferCache(), nullptr);
    // A program exists once the blitter has been prepared, so a nonzero name shows that the grab
    // went through it.
    EXPECT_NE(device->GetFramebufferCache()->blitter.program, 0u);

    RenderTargetSetup target;
    target.color[0] = destination;
    target.colorCount = 1;
    // The readback takes its pixels from the current target, so the destination has to be set
    // before it can be checked.
    device->SetRenderTargets(target);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xEE);
    ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    for (int i = 0; i < 16; ++i)
    {
        // The fill of 0xEE would read as 238 in both channels, so 255 and 0 can only be the
        // grabbed red.
        EXPECT_EQ(pixels[i * 4 + 0], 255) << i;
        EXPECT_EQ(pixels[i * 4 + 1], 0) << i;
    }
    device->DestroyRenderSurface(destination);
    device->DestroyRenderSurface(source);
}
