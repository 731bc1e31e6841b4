// The OpenGL ES device's draws from buffers: vertex streams bound by declaration, direct, stereo
// instanced, indirect and index-only draws, texture bindings, and random-write targets bound
// before each draw.
#include <algorithm>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/DrawGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Size of the local stream table in BindVertexStreams, which fills at most 7 of the 8 entries.
    enum { kMaxStreams = 8 };

    BufferGLES* ToGLES(GfxBuffer* buffer) { return static_cast<BufferGLES*>(buffer); }

    // Answers 0 for a null buffer and for one without a data buffer. BindVertexAttributesGLES
    // takes 0 as "no buffer" and leaves such a stream's channels unbound.
    uint32_t GLNameOf(GfxBuffer* buffer)
    {
        BufferGLES* gles = ToGLES(buffer);
        return gles != nullptr && gles->GetDataBuffer() != nullptr ? gles->GetDataBuffer()->GetName() : 0;
    }

    // Accepts null just as GLNameOf does, so DrawBuffers can pass the index buffer of a
    // non-indexed draw without a check.
    void MarkUsed(GfxBuffer* buffer)
    {
        BufferGLES* gles = ToGLES(buffer);
        if (gles != nullptr && gles->GetDataBuffer() != nullptr)
            gles->GetDataBuffer()->MarkUsed();
    }
}

// ---- Vertex streams ----

void GfxDeviceGLES::BindVertexStreams(VertexDeclaration* declaration, const VertexStreamSource* streams, int streamCount, uint32_t baseVertex,
                                      uint32_t defaultStreamSize)
{
    const VertexDeclarationGLES* layout = static_cast<const VertexDeclarationGLES*>(declaration);
    // Zeroed entries carry buffer name 0, which the attribute binding skips.
    VertexStreamGLES glStreams[kMaxStreams] = {};
    streamCount = std::clamp(streamCount, 0, (int)kMaxStreams - 1);
    for (int i = 0; i < streamCount; ++i)
        glStreams[i] = {GLNameOf(streams[i].buffer), streams[i].stride};
    VertexStreamGLES defaultStream = {0, 0};
    // Stays null when no default stream is asked for; channels that refer to it are then skipped.
    const VertexStreamGLES* defaultPointer = nullptr;
    if (defaultStreamSize != 0)
    {
        int stride = 0;
        // The default stream takes the index just past the real ones. With streamCount 2, channels
        // of streams 0 and 1 read the caller's buffers and a channel of stream 2 reads this
        // scratch buffer.
        GfxBuffer* scratch = GetScratchBuffer(0, (int)defaultStreamSize, &stride);
        defaultStream = {GLNameOf(scratch), (uint32_t)std::max(stride, 0)};
        defaultPointer = &defaultStream;
    }
    // Attribute numbers depend on the program's channel mask, so the program has to be chosen
    // before the streams are bound. Without a program the mask lets through each channel the
    // declaration has.
    const uint32_t inputMask = m_Draw.program != nullptr ? m_Draw.program->m_VertexChannelMask : 0xFFFFFFFFu;
    (void)BindVertexAttributesGLES(m_Api, inputMask, layout->channels, glStreams, streamCount, baseVertex, defaultPointer);
}

// ---- Draws ----

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                int rangeCount, VertexDeclaration* declaration)
{
    // skipDraws is set by SetShadersThreadable when the chosen program is unsupported or has no
    // variants.
    if (declaration == nullptr || m_Draw.skipDraws)
        return;
    // With base vertex support one binding at vertex 0 serves the whole call, and each range
    // passes its own base to the draw. Without it DrawStereo binds the streams itself, with the
    // base added to the attribute offsets.
    if (GetGraphicsCaps().gles.hasBaseVertex)
    {
        // The single binding is shared by the ranges, so the default stream is sized by the
        // largest of them: vertex counts 24 and 100 ask for 100.
        uint32_t largest = 0;
        for (int i = 0; i < rangeCount; ++i)
            largest = std::max(largest, ranges[i].vertexCount);
        BindVertexStreams(declaration, streams, streamCount, 0, largest);
    }
    BeforeDrawCall();
    // Packs the call into the form DrawStereo takes; the arrays are passed by pointer and have to
    // stay alive until the draw returns.
    StereoDrawArgs args;
    args.indexBuffer = indexBuffer;
    args.indexSize = indexSize;
    args.streams = streams;
    args.streamCount = streamCount;
    args.ranges = ranges;
    args.rangeCount = rangeCount;
    args.declaration = declaration;
    m_Stereo.StereoDraw(args);
    // Buffers are marked after the draw has been issued, including the constant buffers it may
    // have read.
    MarkUsed(indexBuffer);
    for (int i = 0; i < streamCount; ++i)
        MarkUsed(streams[i].buffer);
    m_StateCache.constantBuffers.MarkUsed();
    AfterDrawCall();
}

void GfxDeviceGLES::DrawStereo(const StereoDrawArgs& args, bool instanced)
{
    const bool hasBaseVertex = GetGraphicsCaps().gles.hasBaseVertex;
    uint32_t previousBaseVertex = 0;
    for (int i = 0; i < args.rangeCount; ++i)
    {
        const DrawBuffersRange& range = args.ranges[i];
        // Instanced stereo draws each instance once per eye: 3 instances become 6, and a count of
        // 0 is taken as 1 and becomes 2. Otherwise the count stays as given, and the draw calls
        // below raise 0 to 1.
        const int instances = instanced ? 2 * (int)std::max(range.instanceCount, 1u) : (int)range.instanceCount;
        // The base is part of the attribute pointers here, so the streams are bound again only
        // when it changes. Bases 0, 0, 100 bind twice, for the first and the third range.
        if (!hasBaseVertex && (i == 0 || range.baseVertex != previousBaseVertex))
            BindVertexStreams(args.declaration, args.streams, args.streamCount, range.baseVertex, range.vertexCount);
        previousBaseVertex = range.baseVertex;
        // A negative input topology turns the check off. A mismatch only logs a warning, and the
        // range is still drawn.
        if (m_Draw.program != nullptr && m_Draw.program->GetGeometryInputTopology() >= 0 &&
            m_Draw.program->GetGeometryInputTopology() != (int)range.topology)
        {
            // Static, so the warning appears once per process and not for each draw.
            static bool s_Reported = false;
            if (!s_Reported)
                PostLogMessage("The given primitive topology does not match with the topology expected by the geometry shader", 0, __FILE__, __LINE__, kLogModeWarning);
            s_Reported = true;
        }
        if (args.indexBuffer != nullptr)
        {
            m_Api.BindElementArrayBuffer(GLNameOf(args.indexBuffer));
            // Without base vertex support the base is already in the attribute offsets, and 0 is
            // passed so that it isn't applied twice.
            m_Api.DrawElements(range.topology, range.firstIndexByte, (int)range.indexCount, hasBaseVertex ? (int)range.baseVertex : 0,
                               std::max(instances, 1), args.indexSize);
        }
        else
            m_Api.DrawArrays(range.topology, (int)range.firstVertex, (int)range.vertexCount, std::max(instances, 1));
        // The statistics count the range's own instances and leave out the second eye's copies.
        // Three instances of 36 triangle indices add 3 * 12 = 36 triangles, in stereo too.
        const int k = (int)std::max(range.instanceCount, 1u);
        const int elements = (int)(args.indexBuffer != nullptr ? range.indexCount : range.vertexCount);
        m_Stats.drawCalls += 1;
        // A range of several instances of its own (not the second eye's copy) is an instanced draw.
        if (range.instanceCount > 1)
            m_Stats.instancedBatchedDrawCalls += 1;
        // One call counts as one batch, however many ranges it draws.
        if (i == 0)
            m_Stats.batches += 1;
        m_Stats.vertices += k * (int)range.vertexCount;
        m_Stats.triangles += k * CountPrimitivesGLES(range.topology, elements);
    }
}

// Draws from an index buffer without binding any vertex streams, so the vertex shader has to make
// do with the vertex index.
void GfxDeviceGLES::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex)
{
    if (indexBuffer == nullptr || m_Draw.skipDraws)
        return;
    BeforeDrawCall();
    // A stride of 4 means 32-bit indices; any other stride is drawn as 16-bit.
    const int indexSize = indexBuffer->GetDesc().stride == 4 ? 4 : 2;
    m_Api.BindElementArrayBuffer(GLNameOf(indexBuffer));
    // GL wants a byte offset, so index 6 of a 16-bit buffer becomes 12. The product is taken in 64
    // bits so that a large first index doesn't overflow.
    m_Api.DrawElements(topology, (uint64_t)firstIndex * (uint64_t)indexSize, indexCount, 0, instanceCount, indexSize);
    AfterDrawCall();
}

// ---- Textures ----

void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureBinding* bindings)
{
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = bindings[i];
        TextureGLES* texture = FindTextureGLES(binding.texture);
        // An unknown texture binds name 0 to the 2D target, which clears that target on the unit
        // instead of leaving an earlier texture there.
        const uint32_t name = texture != nullptr ? texture->name : 0;
        const uint32_t target = texture != nullptr ? texture->target : GL_TEXTURE_2D;
        // This only records the need for a barrier; BeforeDrawCall issues it ahead of the draw
        // that samples the texture.
        if (texture != nullptr)
            m_Barriers.RequireIfWritten(texture->writeStamp, kBarrierTextureFetch);
        m_StateCache.BindTexture(name, target, binding.textureUnit, -1);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID id, const GfxTextureSamplingParams& params)
{
    // Dimensions outside 2 to 6 are ignored before a texture record can be created for the id.
    if (params.dimension < 2 || params.dimension > 6)
        return;
    TextureGLES* texture = FindOrCreateTextureGLES(id);
    if (texture == nullptr)
        return;
    // The GL name is made on first use, and the target is chosen along with it. Later calls keep
    // that target even if they pass another dimension.
    if (texture->name == 0 || texture->name == kGLESInvalidName)
    {
        texture->name = m_Api.GenTexture();
        texture->target = TranslateGLES::GetDefaultTarget(params.dimension);
    }
    // GL sets sampling parameters on the bound texture, so it has to be bound first. Going through
    // the state cache keeps the cache's record of unit 0 correct.
    m_StateCache.BindTexture(texture->name, texture->target, 0, -1);
    GLTextureSampling sampling;
    sampling.filter = params.filterMode;
    sampling.wrapU = params.wrapU;
    sampling.wrapV = params.wrapV;
    sampling.wrapW = params.wrapW;
    sampling.anisotropy = params.anisoLevel;
    sampling.mipBias = params.mipBias;
    sampling.hasMipmaps = params.hasMips;
    sampling.compareMode = params.compareMode;
    m_Api.SetTextureSampling(texture->target, sampling, params.colorSpace);
}
