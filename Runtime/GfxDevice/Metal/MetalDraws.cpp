// Draw calls: the pipeline state of the bound programs and layout, BeforeDrawCall, the encoder's
// state, the vertex streams and the Metal draw.
#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"

namespace
{
    // An unlisted topology is drawn as triangles instead of being rejected.
    mtl::PrimitiveType PrimitiveTypeOf(int topology)
    {
        switch (topology)
        {
            case kPrimitiveTriangleStrip: return mtl::kPrimitiveTypeTriangleStrip;
            case kPrimitiveLines: return mtl::kPrimitiveTypeLine;
            case kPrimitiveLineStrip: return mtl::kPrimitiveTypeLineStrip;
            case kPrimitivePoints: return mtl::kPrimitiveTypePoint;
            default: return mtl::kPrimitiveTypeTriangle;  // triangles, and quads already as triangles
        }
    }

    // Feeds the statistics only. Integer division drops an incomplete primitive, so 7 vertices
    // count as 2 triangles, and the strip guards keep short input from going negative: a triangle
    // strip of 5 gives 3, one of 2 gives 0.
    int PrimitiveCount(int topology, int n)
    {
        switch (topology)
        {
            case kPrimitiveTriangles: return n / 3;
            case kPrimitiveTriangleStrip: return n > 2 ? n - 2 : 0;
            case kPrimitiveQuads: return n / 4 * 2;
            case kPrimitiveLines: return n / 2;
            case kPrimitiveLineStrip: return n > 1 ? n - 1 : 0;
            case kPrimitivePoints: return n;
            default: return 0;
        }
    }

    // The kind word is tested before the static_cast, which checks nothing itself. Null or another
    // kind of program gives null, which PrepareDraw refuses for the vertex stage but accepts for
    // the fragment stage.
    GpuProgramMetal* AsMetalProgram(GpuProgram* program)
    {
        return program != nullptr && program->m_KindWord == 2 ? static_cast<GpuProgramMetal*>(program) : nullptr;
    }
}

// Shared first step of the draw paths here: it opens the pass, fills the pipeline key from the
// current state and applies that state to the encoder. On false the caller must not draw. On true
// the key stays useful, since callers read firstVertexBuffer and tessellation from it.
bool GfxDeviceMetalBase::PrepareDraw(const VertexDeclaration* declaration, const VertexStreamSource* streams, int streamCount, metal::PipeKey& key)
{
    // Comes first because everything below ends up on the encoder, which may still be null
    // afterwards.
    EnsureRenderPass();
    if (m_RenderEncoder == nullptr)
        return false;
    key = metal::MakeEmptyPipeKey();
    GpuProgramMetal* vertex = AsMetalProgram(m_ActivePrograms[1]);
    GpuProgramMetal* fragment = AsMetalProgram(m_ActivePrograms[2]);
    key.vertexProgram = vertex;
    key.fragmentProgram = fragment;
    key.vertexDeclaration = declaration;
    key.blendState = m_BlendState;
    key.fragmentRemapKey = m_RemapKey;
    key.renderTargetSet = m_RenderTargetFormatId;
    // Vertex streams take the buffer slots after those the vertex program's parameters use. With 2
    // buffers and 3 constant buffers the first stream goes to slot 5 and stream j to slot 5 + j.
    if (const GpuProgramParameters* parameters = static_cast<const GpuProgramParameters*>(m_ActiveProgramParams[1]))
        key.firstVertexBuffer = (uint16_t)(parameters->m_Buffers.size() + parameters->m_ConstantBuffers.size());
    if (vertex != nullptr && GetGraphicsCaps().metal.hasTessellation)
    {
        // The function is looked up without a remap key, and a nonzero patch type marks it as a
        // tessellation function. DrawStereo then takes the patch path instead of the ordinary
        // draw.
        const mtl::FunctionRef function = vertex->GetFunction(kMetalNoRemapKey);
        key.tessellation = function != nullptr && function->PatchType() != 0 ? 1 : 0;
    }
    // 255 marks a slot without a stream, so real strides are capped at 254 to stay distinct from
    // it. One stream of stride 32 gives 32, 255, 255, 255, and a draw without streams gives 255
    // four times.
    for (int s = 0; s < 4; ++s)
        key.streamStrides[s] = s < streamCount && streams != nullptr && streams[s].buffer != nullptr ? (uint8_t)std::min<uint32_t>(streams[s].stride, 254) : 255;
    if (vertex == nullptr)
        return false;
    const mtl::RenderPipelineStateRef& state = metal::GetRenderPipelineState(*vertex, key);
    if (state == nullptr)
        return false;
    // Reached only once a pipeline exists, so a draw that is refused above never runs this hook.
    BeforeDrawCall();
    // The pipeline last set is remembered, which spares the encoder a repeated set. Whatever
    // replaces the encoder or sets a pipeline directly must keep m_BoundRenderPipeline in step, or
    // a needed set is skipped.
    if (state != m_BoundRenderPipeline)
    {
        m_RenderEncoder->SetRenderPipelineState(state);
        m_BoundRenderPipeline = state;
    }
    ApplyDepthStencilState();
    ApplyRasterState();
    return true;
}

// Only packs the arguments; the drawing is done through the stereo component. AfterDrawCall
// follows even if nothing was encoded.
void GfxDeviceMetalBase::DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                     int rangeCount, VertexDeclaration* declaration)
{
    if (declaration == nullptr || ranges == nullptr)
        return;
    // The stereo component draws once, or once per eye with the eye switched between.
    StereoDrawArgs args;
    args.indexBuffer = indexBuffer;
    args.indexSize = indexStride;
    args.streams = streams;
    args.streamCount = streamCount;
    args.ranges = ranges;
    args.rangeCount = rangeCount;
    args.declaration = declaration;
    m_Stereo.StereoDraw(args);
    AfterDrawCall();
}

// Draws the ranges once. With bothEyes each instance count is doubled, so one call covers the two
// eyes; otherwise the eye is whatever the stereo component has made current.
void GfxDeviceMetalBase::DrawStereo(const StereoDrawArgs& args, bool bothEyes)
{
    if (args.declaration == nullptr || args.ranges == nullptr)
        return;
    metal::PipeKey key;
    if (!PrepareDraw(args.declaration, args.streams, args.streamCount, key))
        return;
    const int shift = bothEyes ? 1 : 0;
    if (key.tessellation != 0)
    {
        DrawTessellatedPatches(key, args.indexBuffer, args.indexSize, args.streams, args.streamCount, args.ranges, args.rangeCount, shift);
        return;
    }
    const VertexStreamSource* streams = args.streams;
    const int streamCount = args.streamCount;
    uint32_t previousBaseVertex = 0;
    for (int r = 0; r < args.rangeCount; ++r)
    {
        const DrawBuffersRange& range = args.ranges[r];
        SetDrawCallInfo((int)range.firstInstance, (int)range.instanceCount);
        // The draw calls below take no base vertex, so it is applied by moving the start of each
        // stream: base vertex 100 with stride 32 adds 3200 bytes to the region's offset.
        // Consecutive ranges with the same base vertex keep the bindings, and the first range must
        // bind in any case.
        if (r == 0 || range.baseVertex != previousBaseVertex)
        {
            for (int j = 0; j < streamCount && j < 4; ++j)
            {
                BufferMetal* stream = static_cast<BufferMetal*>(streams[j].buffer);
                if (stream == nullptr || stream->GetRegion().buffer == nullptr)
                    continue;
                stream->StampUse();
                BindBuffer(1, stream->GetRegion().buffer, stream->GetRegion().offset + range.baseVertex * streams[j].stride, key.firstVertexBuffer + j);
            }
            previousBaseVertex = range.baseVertex;
        }
        // A count of 0 means a plain draw of one instance. The shift then doubles for two eyes, so
        // 3 instances become 6.
        const uint32_t instances = (range.instanceCount != 0 ? range.instanceCount : 1) << shift;
        BufferMetal* indices = static_cast<BufferMetal*>(args.indexBuffer);
        if (indices != nullptr && indices->GetRegion().buffer != nullptr)
        {
            indices->StampUse();
            // firstIndexByte is already in bytes and is added unscaled, unlike the startIndex of
            // DrawIndexedNullGeometry.
            m_RenderEncoder->DrawIndexedPrimitives(PrimitiveTypeOf(range.topology), range.indexCount, args.indexSize == 4 ? mtl::kIndexTypeUInt32 : mtl::kIndexTypeUInt16,
                                                   indices->GetRegion().buffer, indices->GetRegion().offset + range.firstIndexByte, instances);
            m_Stats.triangles += (int)instances * PrimitiveCount(range.topology, (int)range.indexCount);
        }
        else
        {
            m_RenderEncoder->DrawPrimitives(PrimitiveTypeOf(range.topology), range.firstVertex, range.vertexCount, instances);
            m_Stats.triangles += (int)instances * PrimitiveCount(range.topology, (int)range.vertexCount);
        }
        m_Stats.drawCalls++;
        // A range of several instances of its own (not the second eye's copy) is an instanced draw.
        if (range.instanceCount > 1)
            m_Stats.instancedBatchedDrawCalls++;
        m_Stats.vertices += (int)(instances * range.vertexCount);
        // However many ranges are passed, they count as a single batch, while each range counts as
        // a draw call.
        if (r == 0)
            m_Stats.batches++;
    }
}

// Only mode 1 repeats the draw per eye. In mode 2 the direct null-geometry draws double their
// instances in a single pass instead.
int GfxDeviceMetalBase::NullGeometryStereoPasses() const { return m_Stereo.mode == 1 ? 2 : 1; }

// Returns whether the pass should draw. The passes must run in order from 0, since entering pass 1
// is what switches the eye, and that happens even if the mask then rejects the pass. With an
// active-eye mask of 2, pass 0 is skipped and pass 1 draws.
bool GfxDeviceMetalBase::BeginNullGeometryStereoPass(int pass, int passes)
{
    if (passes < 2)
        return true;
    // Multi-pass stereo: each eye the stereo component enables draws, the eye switched between.
    if (pass == 1)
        m_Stereo.SwitchEye();
    return (GetStereoActiveEye() & (1 << pass)) != 0;
}

// Draws without vertex buffers or a declaration, so the vertex program has to make its positions
// itself, for instance from the vertex index.
void GfxDeviceMetalBase::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    metal::PipeKey key;
    // The count is tested first, so an empty draw neither opens a render pass nor touches the
    // encoder's state.
    if (vertexCount <= 0 || !PrepareDraw(nullptr, nullptr, 0, key))
        return;
    const int stereo = m_Stereo.mode;
    // Zero or negative counts become one instance before the doubling for mode 2: 0 gives 2 there
    // and 1 elsewhere.
    const uint32_t instances = (uint32_t)(instanceCount > 0 ? instanceCount : 1) * (stereo == 2 ? 2u : 1u);
    SetDrawCallInfo(0, (int)instances);
    const int passes = NullGeometryStereoPasses();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (!BeginNullGeometryStereoPass(pass, passes))
            continue;
        m_RenderEncoder->DrawPrimitives(PrimitiveTypeOf(topology), 0, (size_t)vertexCount, instances);
    }
    m_Stats.drawCalls++;
    m_Stats.batches++;
    m_Stats.triangles += (int)instances * PrimitiveCount(topology, vertexCount);
    m_Stats.vertices += (int)instances * vertexCount;
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int startIndex)
{
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    if (indices == nullptr || indices->GetRegion().buffer == nullptr || indexCount <= 0 || startIndex < 0)
        return;
    metal::PipeKey key;
    if (!PrepareDraw(nullptr, nullptr, 0, key))
        return;
    const uint32_t instances = (uint32_t)(instanceCount > 0 ? instanceCount : 1) * (m_Stereo.mode == 2 ? 2u : 1u);
    // The index width comes from the buffer's own stride, and anything but 4 bytes is read as
    // 16-bit.
    const bool wide = indices->GetDesc().stride == 4;
    SetDrawCallInfo(0, (int)instances);
    indices->StampUse();
    const int passes = NullGeometryStereoPasses();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (!BeginNullGeometryStereoPass(pass, passes))
            continue;
        // startIndex counts indices, so it is scaled to bytes: index 30 lies 60 bytes into a
        // 16-bit buffer and 120 into a 32-bit one.
        m_RenderEncoder->DrawIndexedPrimitives(PrimitiveTypeOf(topology), (size_t)indexCount, wide ? mtl::kIndexTypeUInt32 : mtl::kIndexTypeUInt16,
                                               indices->GetRegion().buffer, indices->GetRegion().offset + (size_t)startIndex * (wide ? 4 : 2), instances);
    }
    m_Stats.drawCalls++;
    m_Stats.batches++;
    m_Stats.triangles += (int)instances * PrimitiveCount(topology, indexCount);
    AfterDrawCall();
}

void GfxDeviceMetalBase::AfterDrawCall() { m_Stereo.FinishStereoDraw(); }

// Encodes one draw whose counts lie in the argument buffer. Needs the encoder and pipeline that
// PrepareDraw sets up. False means nothing was encoded and no statistic changed.
bool GfxDeviceMetalBase::IssueIndirectDraw(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    BufferMetal* arguments = Self().FindComputeBuffer(argumentBuffer);
    if (arguments == nullptr || arguments->GetRegion().contents == nullptr)
        return false;
    const BufferMetal::Region& region = arguments->GetRegion();
    // Arguments lie behind the buffer's counter. The sum is made in 64 bits so that a large offset
    // cannot wrap past the size checks. It is relative to the region, whose own offset is added
    // only on use: counter size 16 and offset 20 give 36, and an indexed draw then needs a region
    // of at least 56 bytes.
    const uint64_t start = arguments->CounterSize() + (uint64_t)argumentOffset;
    BufferMetal* indexed = static_cast<BufferMetal*>(indexBuffer);
    const bool hasIndices = indexed != nullptr && indexed->GetRegion().buffer != nullptr;
    if (GetGraphicsCaps().metal.hasIndirectDraws)
    {
        // The GPU reads the words: 20 bytes for an indexed draw, 16 otherwise.
        if (start + (hasIndices ? 20 : 16) > region.size)
            return false;
        arguments->StampUse();
        if (hasIndices)
        {
            indexed->StampUse();
            m_RenderEncoder->DrawIndexedPrimitivesIndirect(PrimitiveTypeOf(topology), indexed->GetDesc().stride == 4 ? mtl::kIndexTypeUInt32 : mtl::kIndexTypeUInt16,
                                                           indexed->GetRegion().buffer, indexed->GetRegion().offset, region.buffer, region.offset + start);
        }
        else
        {
            m_RenderEncoder->DrawPrimitivesIndirect(PrimitiveTypeOf(topology), region.buffer, region.offset + start);
        }
        m_Stats.drawCalls++;
        m_Stats.batches++;
        return true;
    }
    // Without indirect draws the processor reads the first three words now, while encoding, and
    // issues an ordinary draw.
    if (start + 12 > region.size)
        return false;
    uint32_t words[3];
    // Copied instead of read through a cast pointer, since the bytes carry no promise of
    // alignment.
    std::memcpy(words, region.contents + region.offset + start, sizeof(words));
    arguments->StampUse();
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    if (indices != nullptr && indices->GetRegion().buffer != nullptr)
    {
        indices->StampUse();
        m_RenderEncoder->DrawIndexedPrimitives(PrimitiveTypeOf(topology), words[0], indices->GetDesc().stride == 4 ? mtl::kIndexTypeUInt32 : mtl::kIndexTypeUInt16,
                                               indices->GetRegion().buffer, indices->GetRegion().offset, words[1]);
    }
    else
    {
        // The words are vertex count, instance count and first vertex, while the call wants the
        // first vertex in front. Words 6, 10, 3 draw 6 vertices from vertex 3, 10 times.
        m_RenderEncoder->DrawPrimitives(PrimitiveTypeOf(topology), words[2], words[0], words[1]);
    }
    m_Stats.drawCalls++;
    m_Stats.batches++;
    return true;
}

void GfxDeviceMetalBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration,
                                             GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    BufferMetal* arguments = Self().FindComputeBuffer(argumentBuffer);
    if (declaration == nullptr || arguments == nullptr || arguments->GetRegion().buffer == nullptr)
        return;
    metal::PipeKey key;
    if (!PrepareDraw(declaration, streams, streamCount, key))
        return;
    // Streams are bound at the start of their regions, with no base vertex to add as DrawStereo
    // does. Empty slots are skipped, and at most the four streams the key describes are bound.
    for (int i = 0; i < streamCount && i < 4; ++i)
    {
        BufferMetal* stream = static_cast<BufferMetal*>(streams[i].buffer);
        if (stream == nullptr || stream->GetRegion().buffer == nullptr)
            continue;
        stream->StampUse();
        BindBuffer(1, stream->GetRegion().buffer, stream->GetRegion().offset, key.firstVertexBuffer + i);
    }
    // The real instance count sits in the argument buffer and is not known here.
    SetDrawCallInfo(0, 0);
    if (m_Stereo.mode == 1 || m_Stereo.mode == 2)
    {
        // Each eye the stereo component enables, the current one first, the eye switched between.
        const int mask = GetStereoActiveEye();
        // Masked to 0 or 1 so that 1 - current names the other eye. If eye 1 is current and both
        // are enabled, eye 1 draws, the eye is switched, and eye 0 draws.
        const int current = m_Stereo.GetCurrentEye() & 1;
        if ((mask & (1 << current)) != 0)
            (void)IssueIndirectDraw(topology, indexBuffer, argumentBuffer, argumentOffset);
        if ((mask & (1 << (1 - current))) != 0)
        {
            m_Stereo.SwitchEye();
            (void)IssueIndirectDraw(topology, indexBuffer, argumentBuffer, argumentOffset);
        }
    }
    else
    {
        (void)IssueIndirectDraw(topology, indexBuffer, argumentBuffer, argumentOffset);
    }
    AfterDrawCall();
}

void GfxDeviceMetalBase::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    DrawNullGeometryIndirectPasses(topology, nullptr, argumentBuffer, argumentOffset);
}

void GfxDeviceMetalBase::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    // Refused here because IssueIndirectDraw would take a missing index buffer as a request for a
    // non-indexed draw.
    if (indices == nullptr || indices->GetRegion().buffer == nullptr)
        return;
    DrawNullGeometryIndirectPasses(topology, indexBuffer, argumentBuffer, argumentOffset);
}

// Serves both null-geometry variants; a null index buffer selects the non-indexed one. The
// argument buffer is looked up before PrepareDraw so that an unknown id leaves the encoder alone,
// and IssueIndirectDraw looks it up again for each pass.
void GfxDeviceMetalBase::DrawNullGeometryIndirectPasses(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer,
                                                        uint32_t argumentOffset)
{
    if (Self().FindComputeBuffer(argumentBuffer) == nullptr)
        return;
    metal::PipeKey key;
    if (!PrepareDraw(nullptr, nullptr, 0, key))
        return;
    SetDrawCallInfo(0, 0);
    const int passes = NullGeometryStereoPasses();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (BeginNullGeometryStereoPass(pass, passes))
            (void)IssueIndirectDraw(topology, indexBuffer, argumentBuffer, argumentOffset);
    }
    AfterDrawCall();
}
