// Tessellated draws: a compute pass runs the vertex program's patch kernel over the control points
// (writing the tessellation factors, control-point and patch data into scratch memory), then the
// patches are drawn with the post-tessellation vertex function.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/GfxDevice/Metal/MetalPipelines.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // One half-float 1.0.
    constexpr uint16_t kHalfOne = 0x3C00;
    // Step functions 2 and 3 step the factors per instance.
    bool StepsPerInstance(uint64_t stepFunction) { return stepFunction == 2 || stepFunction == 3; }
}

// Returns the cached compute pipeline for a key, or builds it on first request.
// DrawTessellatedPatches fills the key, so whatever changes the result here (strides, index type,
// first stream slot, declaration) has to be part of it; otherwise two different layouts would
// share one state. The return value is null when there is no function or device, or when creation
// failed.
mtl::ComputePipelineStateRef GfxDeviceMetalBase::GetTessellationPipelineState(const MetalTessellationKey& key, const mtl::FunctionRef& function,
                                                                              const GpuProgramMetal& vertex, const uint8_t (*channels)[4])
{
    auto found = m_TessellationPipelines.find(key);
    // A hit may hold a null state. A pipeline that failed once is therefore neither rebuilt nor
    // logged again on later draws.
    if (found != m_TessellationPipelines.end())
        return found->second.second;
    mtl::ComputePipelineStateRef state;
    if (function != nullptr && GetMetalDevice() != nullptr)
    {
        mtl::ComputePipelineDescriptorRef descriptor = metal::NewDescriptor<mtl::ComputePipelineDescriptor>(metal::kClassComputePipelineDescriptor);
        if (descriptor == nullptr)
            descriptor = std::make_shared<mtl::ComputePipelineDescriptor>();
        descriptor->computeFunction = function;
        if (!vertex.label.empty())
            descriptor->label = vertex.label;
        // The control points as the kernel's stage input: the program's channels from the
        // declaration's streams, one thread per control point.
        mtl::StageInputOutputDescriptorRef stageInput = std::make_shared<mtl::StageInputOutputDescriptor>();
        bool streamUsed[4] = {};
        const uint32_t mask = vertex.m_VertexChannelMask;
        // The loop ends once no higher mask bit is left, so mask 0b101 visits channels 0 to 2 and
        // skips 1. A null channel table gives a descriptor without attributes.
        for (int i = 0; channels != nullptr && i < 12 && (mask >> i) != 0; ++i)
        {
            const int attributeIndex = vertex.m_ChannelBindings[i];
            // A channel needs its mask bit, an attribute index that is not negative and a stream
            // below 4. The stream test also keeps the write to streamUsed inside its four entries.
            if ((mask & (1u << i)) == 0 || attributeIndex < 0 || channels[i][0] >= 4)
                continue;
            auto attribute = std::make_shared<mtl::AttributeDescriptor>();
            attribute->format = (uint32_t)metal::VertexFormatOfChannel(channels[i][2], channels[i][3] & 7);
            attribute->offset = channels[i][1];
            // Each stream has its own buffer slot counted from stageInputBase. With a base of 5, a
            // channel in stream 1 reads from slot 6, which is where DrawTessellatedPatches binds
            // that stream.
            attribute->bufferIndex = key.stageInputBase + channels[i][0];
            stageInput->attributes[attributeIndex] = attribute;
            streamUsed[channels[i][0]] = true;
        }
        for (int s = 0; s < 4; ++s)
        {
            // A stride of 255 marks a stream without a layout. Streams that no accepted channel
            // reads are left out as well.
            if (key.streamStrides[s] == 255 || !streamUsed[s])
                continue;
            auto layout = std::make_shared<mtl::BufferLayoutDescriptor>();
            if (key.streamStrides[s] == 0)
            {
                // With stride 0 every control point reads the same element, so the layout must not
                // advance. Metal wants a step rate of 0 together with the constant step function.
                layout->stride = 16;
                layout->stepFunction = 0;  // constant
                layout->stepRate = 0;
            }
            else
            {
                layout->stride = key.streamStrides[s];
                layout->stepFunction = key.indexType != 0 ? 7u : 5u;  // thread position in grid X (indexed)
                layout->stepRate = 1;
            }
            stageInput->layouts[key.stageInputBase + s] = layout;
        }
        if (key.indexType != 0)
        {
            stageInput->indexType = key.indexType == 4 ? (uint32_t)mtl::kIndexTypeUInt32 : (uint32_t)mtl::kIndexTypeUInt16;
            // The index buffer sits directly below the first stream slot. This depends on the
            // dispatch binding it last before the streams.
            stageInput->indexBufferIndex = key.stageInputBase - 1;
        }
        descriptor->stageInputDescriptor = stageInput;
        mtl::ErrorRef error;
        state = GetMetalDevice()->NewComputePipelineState(descriptor, &error);
        if (state == nullptr)
        {
            char text[1024];
            snprintf(text, sizeof(text), "Metal: Error creating compute pipeline state: %s\n%s\n", error != nullptr ? error->LocalizedDescription().c_str() : "",
                     error != nullptr ? error->LocalizedFailureReason().c_str() : "");
            LogPrintf("%s", text);
        }
    }
    // Failures are kept too: the compute pass is then skipped and the patches still drawn.
    m_TessellationPipelines.emplace(key, std::make_pair(function, state));
    return state;
}

// Draws each range in two steps: the patch kernel writes its results to scratch memory, then
// DrawPatches consumes them. The instances of a range are unrolled into one long run of patches,
// so the scratch sizes and the patch count cover all instances. An open render encoder and an
// active vertex program are required, otherwise nothing happens.
void GfxDeviceMetalBase::DrawTessellatedPatches(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams,
                                                int streamCount, const DrawBuffersRange* ranges, int rangeCount, int instanceShift)
{
    GpuProgram* active = m_ActivePrograms[1];
    // The cast to GpuProgramMetal below rests on the kind test, so it has to come first.
    if (active == nullptr || active->m_KindWord != 2 || key.vertexDeclaration == nullptr || m_RenderEncoder == nullptr)
        return;
    GpuProgramMetal& vertex = *static_cast<GpuProgramMetal*>(active);
    const mtl::FunctionRef function = vertex.GetFunction(kMetalNoRemapKey);
    const int controlPoints = function != nullptr ? function->PatchControlPointCount() : 0;
    // Programs above format version 1 carry their own first slot for the kernel's buffers. Older
    // ones start at the draw's first vertex buffer slot.
    const int base = vertex.formatVersion > 1 ? (int)vertex.tessellationBufferBase : (int)key.firstVertexBuffer;
    const uint32_t pointStride = vertex.tessellationStageInput[0];
    const uint32_t patchStride = vertex.tessellationStageInput[1];
    BufferMetal* indices = static_cast<BufferMetal*>(indexBuffer);
    const bool indexed = indices != nullptr && indices->GetRegion().buffer != nullptr;
    GfxDeviceMetal& self = Self();

    MetalTessellationKey pipelineKey;
    // Zeroing the whole struct first gives the padding bytes a defined value along with the
    // fields.
    std::memset(&pipelineKey, 0, sizeof(pipelineKey));
    pipelineKey.function = vertex.GetPatchKernel().get();
    pipelineKey.vertexProgram = &vertex;
    pipelineKey.declaration = key.vertexDeclaration;
    pipelineKey.indexType = (uint8_t)(indexed ? (indexStride == 4 ? 4 : 2) : 0);
    // First slot after the kernel's own buffers, counted in the order in which they are bound
    // below. Indexed with both strides set and base 0 this is 0 + 4 + 1 = 5: points 0, patch data
    // 1, factors 2, counts 3, indices 4, streams from 5. Not indexed and without patch data it is
    // 4 - 1 = 3: points 0, factors 1, counts 2, streams from 3. Any change to the binding order
    // has to be repeated here.
    pipelineKey.stageInputBase = (uint16_t)(base + 4 - (indexed ? 0 : 1) - (pointStride == 0 ? 1 : 0) + (patchStride != 0 ? 1 : 0));
    std::memcpy(pipelineKey.streamStrides, key.streamStrides, sizeof(pipelineKey.streamStrides));
    mtl::ComputePipelineStateRef kernel;
    if (vertex.GetPatchKernel() != nullptr)
        kernel = GetTessellationPipelineState(pipelineKey, vertex.GetPatchKernel(), vertex,
                                              static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration)->channels);

    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetDrawCallInfo((int)range.firstInstance, (int)range.instanceCount);
        // An instance count of 0 is drawn as 1 before the shift doubles it per step: 3 instances
        // with a shift of 1 become 6.
        const uint32_t instances = (range.instanceCount != 0 ? range.instanceCount : 1) << instanceShift;
        const uint32_t count = indexed ? range.indexCount : (range.vertexCount > range.firstVertex ? range.vertexCount - range.firstVertex : 0);
        // Integer division drops an incomplete last patch: 32 indices at 3 control points give 10
        // patches. Without a post-tessellation function controlPoints is 0, and the test avoids
        // dividing by it.
        const uint32_t patches = controlPoints > 0 ? count / (uint32_t)controlPoints : 0;
        const uint32_t drawn = patches * instances;

        metal::ScratchAllocation pointData, patchData, factors;
        // The return value is dropped because the tests on the allocation's buffer below decide
        // what gets bound.
        if (pointStride != 0 && drawn != 0)
            (void)self.GetTessellationScratch().Allocate(drawn * (uint32_t)controlPoints * pointStride, &pointData, 64);
        if (patchStride != 0 && drawn != 0)
            (void)self.GetTessellationScratch().Allocate(drawn * patchStride, &patchData, 64);
        // Stays 0 unless the factors step per instance. Programs without a step function share a
        // single 64-byte block of ones instead of having factors per patch.
        uint32_t factorInstanceStride = 0;
        if (vertex.tessellationStepFunction != 0)
        {
            // Eight bytes per patch, rounded up to 64 and never less than 64: 20 patches need 160
            // bytes and get 192, 0 patches still get 64.
            const uint32_t size = std::max<uint32_t>((drawn * 8 + 63) / 64 * 64, 64);
            (void)self.GetTessellationScratch().Allocate(size, &factors, 64);
            factorInstanceStride = StepsPerInstance(vertex.tessellationStepFunction) ? size : 0;
        }
        else if (uint8_t* ones = self.GetMainScratch().Allocate(64, &factors, 64))
        {
            // Without a step function every factor is 1.
            for (int i = 0; i < 32; ++i)
                std::memcpy(ones + i * 2, &kHalfOne, 2);
        }

        const mtl::ComputeCommandEncoderRef compute = kernel != nullptr ? GetComputeEncoder() : nullptr;
        if (compute != nullptr && drawn != 0)
        {
            compute->SetComputePipelineState(kernel);
            // The kernel does the vertex program's work, so it needs the constant buffers of stage
            // 1 on the compute encoder.
            m_ConstantBuffers.BindStage(1, [&](int, const mtl::BufferRef& buffer, uint32_t offset, int index) { compute->SetBuffer(buffer, offset, index); });
            int index = base;
            if (pointData.buffer != nullptr)
                compute->SetBuffer(pointData.buffer, pointData.offset, index++);
            if (patchData.buffer != nullptr)
                compute->SetBuffer(patchData.buffer, patchData.offset, index++);
            if (factors.buffer != nullptr)
                compute->SetBuffer(factors.buffer, factors.offset, index++);
            // Eight bytes for the kernel: the patch count per instance in bytes 0 to 3, the
            // control points per patch in bytes 4 and 5, then two zero bytes.
            uint8_t counts[8] = {};
            const uint16_t points = (uint16_t)controlPoints;
            std::memcpy(counts, &patches, 4);
            std::memcpy(counts + 4, &points, 2);
            compute->SetBytes(counts, sizeof(counts), index++);
            if (indexed)
            {
                indices->StampUse();
                compute->SetBuffer(indices->GetRegion().buffer, indices->GetRegion().offset + range.firstIndexByte, index);
            }
            for (int j = 0; j < streamCount && j < 4; ++j)
            {
                BufferMetal* stream = static_cast<BufferMetal*>(streams[j].buffer);
                if (stream == nullptr || stream->GetRegion().buffer == nullptr)
                    continue;
                stream->StampUse();
                // The base vertex is folded into the buffer offset, as the dispatch takes none:
                // base vertex 100 at stride 32 moves the start by 3200 bytes.
                compute->SetBuffer(stream->GetRegion().buffer, stream->GetRegion().offset + range.baseVertex * streams[j].stride, pipelineKey.stageInputBase + j);
            }
            RebindStageToCompute(compute, 1);
            // X runs over the control points of one instance and Y over the instances, starting at
            // firstInstance so that fetched instance data begins at the right element.
            compute->SetStageInRegion(mtl::Region{{0, (int)range.firstInstance, 0}, {(int)(patches * (uint32_t)controlPoints), (int)instances, 1}});
            const uint32_t perGroup = std::max<uint32_t>(vertex.patchesPerThreadgroup, 1);
            // Rounded up so that a partly filled last group still runs: 10 patches at 4 per group
            // give 3 groups. With 3 control points each group is 12 threads wide, 36 threads in
            // all for 30 control points.
            compute->DispatchThreadgroups(mtl::ThreadgroupSize{(int)((patches + perGroup - 1) / perGroup), (int)instances, 1},
                                          mtl::ThreadgroupSize{(int)(perGroup * (uint32_t)controlPoints), 1, 1});
            EndComputeEncoder();
        }

        // The post-tessellation function finds the kernel's output at the draw's first vertex
        // buffer slots, which need not be the slots the kernel wrote through.
        if (pointData.buffer != nullptr)
            BindBuffer(1, pointData.buffer, pointData.offset, key.firstVertexBuffer);
        if (patchData.buffer != nullptr)
            BindBuffer(1, patchData.buffer, patchData.offset, key.firstVertexBuffer + 1);
        if (factors.buffer != nullptr)
            m_RenderEncoder->SetTessellationFactorBuffer(factors.buffer, factors.offset, factorInstanceStride);
        m_RenderEncoder->SetTessellationFactorScale(1.0f);
        // One instance only, since drawn already includes them all: 10 patches for 2 instances are
        // drawn as 20 patches.
        if (controlPoints > 0)
            m_RenderEncoder->DrawPatches(controlPoints, 0, drawn, nullptr, 0, 1, 0);

        m_Stats.drawCalls++;
        m_Stats.vertices += (int)(instances * range.vertexCount);
        // All ranges of one call count as a single batch, while each range counts as a draw call.
        if (r == 0)
            m_Stats.batches++;
    }
}
