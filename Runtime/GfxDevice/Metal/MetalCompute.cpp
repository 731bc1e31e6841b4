// The Metal device's compute work: random-write targets, compute programs from kernel blobs, their
// constant buffers and resources, and direct and indirect dispatches. Selecting a program opens the
// compute encoder on the current command buffer, so a dispatch runs in order with the rendering
// recorded before it; every dispatch ends the encoder.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalCompute.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    constexpr uint32_t kShaderCapsComputeBit = 0x4000;

    uint32_t ReadWord(const uint8_t* bytes)
    {
        // Joins four bytes, lowest first, which works at any address: the blob's trailer starts
        // where the source text ends and need not be aligned. Bytes 00 01 00 00 give 256.
        return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
    }

    mtl::ThreadgroupSize ThreadsOf(const ComputeProgramMetal& program) { return mtl::ThreadgroupSize{(int)program.threadsX, (int)program.threadsY, (int)program.threadsZ}; }
}

// ---- Random-write targets ----------------------------------------------------------------------

void GfxDeviceMetalBase::SetRandomWriteTargetTexture(int index, TextureID id)
{
    if (index < 0 || index >= 8)
    {
        ErrorString("Random write target index out of bounds");
        return;
    }
    // A slot holds a texture or a buffer, so setting one kind clears the other. The highest index
    // only grows until ClearRandomWriteTargets: setting slot 5 and then slot 2 leaves it at 5.
    m_RandomWriteTextures[index] = id.id;
    m_RandomWriteBuffers[index] = 0;
    m_RandomWriteTargetMax = std::max(m_RandomWriteTargetMax, index);
}

void GfxDeviceMetalBase::SetRandomWriteTargetBuffer(int index, ComputeBufferID id)
{
    if (index < 0 || index >= 8)
    {
        ErrorString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteBuffers[index] = id.id;
    m_RandomWriteTextures[index] = 0;
    m_RandomWriteTargetMax = std::max(m_RandomWriteTargetMax, index);
}

void GfxDeviceMetalBase::ClearRandomWriteTargets()
{
    std::memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    std::memset(m_RandomWriteBuffers, 0, sizeof(m_RandomWriteBuffers));
    m_RandomWriteTargetMax = -1;
}

// Binds the region from its start, so a counter word, where there is one, comes before the data in
// the shader's view. An unknown id, or a buffer without storage, leaves the slot as it was.
void GfxDeviceMetalBase::BindComputeBuffer(ComputeBufferID id, int index, bool written, int stage)
{
    BufferMetal* buffer = Self().FindComputeBuffer(id);
    if (buffer == nullptr || buffer->GetRegion().buffer == nullptr)
        return;
    // The stamp makes a later CPU write move to a fresh region instead of changing bytes this
    // command buffer has yet to read.
    buffer->StampUse();
    BindBuffer(stage, buffer->GetRegion().buffer, buffer->GetRegion().offset, index);
    if (written)
    {
        // The command buffer is remembered because WaitFor needs the one that wrote the data; for
        // a buffer with a counter it is also the last one to use that counter.
        buffer->lastGpuWriter = m_CommandBuffer;
        buffer->gpuWritten = true;
        if (buffer->HasCounter())
            buffer->lastCounterUser = m_CommandBuffer;
    }
}

// ---- Programs ----------------------------------------------------------------------------------

mtl::ComputePipelineStateRef GfxDeviceMetal::GetComputePipelineState(const mtl::FunctionRef& function)
{
    // Functions are compared by identity, so two libraries built from the same source give two
    // entries. A failed build is not stored, and asking again tries again.
    for (const auto& entry : m_ComputePipelines)
        if (entry.first == function)
            return entry.second;
    const mtl::DeviceRef& device = GetMetalDevice();
    if (device == nullptr || function == nullptr)
        return nullptr;
    mtl::ErrorRef error;
    mtl::ComputePipelineStateRef state = device->NewComputePipelineState(function, &error);
    if (state == nullptr)
    {
        LogPrintf("Metal: Error creating compute pipeline state: %s\n", error != nullptr ? error->LocalizedDescription().c_str() : "unknown error");
        return nullptr;
    }
    m_ComputePipelines.emplace_back(function, state);
    return state;
}

// The blob is the shader source followed by a trailer whose first three words are the threads per
// group in x, y and z. Each step that fails returns null, and the program object is allocated
// after the Metal objects exist, so no failure path has one to free.
ComputeProgramHandle* GfxDeviceMetal::CreateComputeProgram(const uint8_t* blob, size_t size, const char* kernelName)
{
    if ((GetGraphicsCaps().shaderCaps & kShaderCapsComputeBit) == 0)
        return nullptr;
    // A blob without room for its threadgroup words holds no kernel: nothing before it is read.
    if (blob == nullptr || size < kComputeBlobTrailerSize)
    {
        LogPrintf("Metal: Failed to create compute library\n");
        return nullptr;
    }
    // The size check above keeps this subtraction from wrapping round.
    const size_t sourceLength = size - kComputeBlobTrailerSize;
    mtl::LibraryRef library = BuildMetalLibrary(reinterpret_cast<const char*>(blob), sourceLength, false, kMetalNoRemapKey);
    if (library == nullptr)
    {
        LogPrintf("Metal: Failed to create compute library\n");
        return nullptr;
    }
    mtl::FunctionRef function = library->NewFunctionWithName("computeMain");
    if (function == nullptr)
    {
        LogPrintf("Metal: Failed to get shader entry point\n");
        return nullptr;
    }
    if (kernelName != nullptr && GetGraphicsCaps().metal.hasFunctionLabels)
        function->SetLabel(kernelName);
    mtl::ComputePipelineStateRef state = GetComputePipelineState(function);
    if (state == nullptr)
        return nullptr;
    ComputeProgramMetal* program = VELTO_NEW(ComputeProgramMetal, kMemGfxDevice);
    if (program == nullptr)
        return nullptr;
    program->pipeline = state;
    const uint8_t* trailer = blob + sourceLength;
    program->threadsX = ReadWord(trailer);
    program->threadsY = ReadWord(trailer + 4);
    program->threadsZ = ReadWord(trailer + 8);
    const uint32_t threads = program->threadsX * program->threadsY * program->threadsZ;
    const int maximum = state->MaxTotalThreadsPerThreadgroup();
    // Exceeding the limit is logged and the program is still returned. For groups of 8 x 8 x 1 the
    // count compared is 64.
    if (threads > (uint32_t)maximum)
        LogPrintf("Metal: Compute shader (%s) has %d threads in a threadgroup which is more than the supported max of %d in this device\n",
                  kernelName != nullptr ? kernelName : "(unknown)", (int)threads, maximum);
    return ToHandle(program);
}

void GfxDeviceMetal::DestroyComputeProgram(ComputeProgramHandle*& handle)
{
    if (handle == nullptr)
        return;
    ComputeProgramMetal* program = ToMetal(handle);
    // The index stays put after an erase because the next entry moves into its place. The
    // comparisons below all need the program, so it is deleted last; a selection left behind would
    // point at freed memory.
    for (size_t i = 0; i < m_ComputePipelines.size();)
    {
        if (m_ComputePipelines[i].second == program->pipeline)
            m_ComputePipelines.erase(m_ComputePipelines.begin() + (ptrdiff_t)i);
        else
            ++i;
    }
    if (m_ComputeProgramState == program)
        m_ComputeProgramState = nullptr;
    if (m_BoundComputePipeline == program->pipeline)
        m_BoundComputePipeline.reset();
    VELTO_DELETE(program, kMemGfxDevice);
    handle = nullptr;
}

// ---- Selection, constants, resources -----------------------------------------------------------

void GfxDeviceMetal::SetComputeProgram(ComputeProgramHandle* handle)
{
    if (handle == nullptr)
        return;
    // A command buffer can have one open encoder at a time, so the render pass and any earlier
    // compute encoder end before the new one starts.
    CloseRenderPass(true);
    EndComputeEncoder();
    EnsureCommandBuffer();
    EnsureComputeEncoderOnCurrent();
    InvalidateState();
    m_ComputeProgramState = ToMetal(handle);
    // A new encoder has no pipeline yet. Forgetting the old one makes EnsureComputePipeline set
    // it, even when the same program is selected again.
    m_BoundComputePipeline.reset();
}

namespace
{
    // The program's pipeline on the compute encoder; false without a selected program.
    bool EnsureComputePipeline(GfxDeviceMetal& device, void* current, mtl::ComputePipelineStateRef& bound)
    {
        if (current == nullptr)
            return false;
        if (device.GetCommandBuffer() == nullptr)
            device.EnsureCommandBuffer();
        const ComputeProgramMetal& program = *static_cast<const ComputeProgramMetal*>(current);
        if (program.pipeline != bound)
        {
            const mtl::ComputeCommandEncoderRef& encoder = device.GetComputeEncoder();
            if (encoder == nullptr)
                return false;
            encoder->SetComputePipelineState(program.pipeline);
            bound = program.pipeline;
        }
        return true;
    }
}

void GfxDeviceMetal::UpdateComputeConstantBuffers(int count, void* const*, uint32_t, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                  const int* bindIndices)
{
    if (count <= 0 || sizes == nullptr || offsets == nullptr || bindIndices == nullptr)
        return;
    std::vector<std::pair<uint64_t, int>> registered;
    for (int i = 0; i < count; ++i)
    {
        if (bindIndices[i] < 0)
            continue;
        // The layout is reset at the first buffer that has a bind index, so a call in which all
        // indices are negative leaves the current layout alone.
        if (registered.empty())
            m_ConstantBuffers.ResetLayout();
        // The size fills the high half and the position the low half, so buffers of equal size
        // still differ: 256 bytes at position 2 gives 0x10000000002.
        const uint64_t id = (uint64_t)sizes[i] << 32 | (uint32_t)i;
        m_ConstantBuffers.Register(id, sizes[i], false, 0, bindIndices[i]);
        registered.emplace_back(id, i);
    }
    if (registered.empty())
        return;
    if (data != nullptr)
    {
        for (const auto& entry : registered)
        {
            const int index = m_ConstantBuffers.Find(entry.first);
            if (index >= 0)
                (void)m_ConstantBuffers.Write(index, 0, data + offsets[entry.second], sizes[entry.second]);
        }
    }
    m_ConstantBuffers.BindStage(0, [this](int stage, const mtl::BufferRef& buffer, uint32_t offset, int index) { BindBuffer(stage, buffer, offset, index); });
    m_ConstantBuffers.ResetLayout();
}

void GfxDeviceMetal::UpdateComputeResources(const ComputeBufferResources& resources)
{
    // The dispatches set no pipeline themselves, so this call has to come between
    // SetComputeProgram and the dispatch, even for a kernel without resources.
    if (!EnsureComputePipeline(*this, m_ComputeProgramState, m_BoundComputePipeline))
        return;
    for (int i = 0; i < resources.textureCount; ++i)
    {
        if (resources.textures == nullptr || resources.textureBindPoints == nullptr || !resources.textures[i].IsValid())
            continue;
        // The low 16 bits are the texture index and the high 16 a signed second index: 0x00020003
        // gives 3 and 2, 0xFFFF0003 gives 3 and -1. Without the int16_t cast the latter would be
        // 65535.
        const uint32_t word = (uint32_t)resources.textureBindPoints[i];
        (void)SetTexture(0, (int)(word & 0xFFFF), (int)(int16_t)(word >> 16), resources.textures[i]);
    }
    for (int i = 0; i < resources.inputCount; ++i)
        if (resources.inputBuffers != nullptr && resources.inputBindPoints != nullptr)
            BindComputeBuffer(resources.inputBuffers[i], resources.inputBindPoints[i], false, 0);
    for (int i = 0; i < resources.outputCount; ++i)
    {
        if (resources.outputBindPoints == nullptr)
            break;
        const uint32_t word = resources.outputBindPoints[i];
        // The flag bit chooses which array is read at position i, and the other bits are the
        // index: 0x80000001 is texture index 1, while 2 is buffer index 2, bound as written.
        if ((word & kComputeOutputTextureBit) != 0)
        {
            if (resources.outputTextures != nullptr)
                (void)SetTexture(0, (int)(word & 0x7FFFFFFFu), -1, resources.outputTextures[i]);
        }
        else if (resources.outputBuffers != nullptr)
        {
            BindComputeBuffer(resources.outputBuffers[i], (int)word, true, 0);
        }
    }
}

// ---- Dispatches --------------------------------------------------------------------------------

void GfxDeviceMetal::DispatchComputeProgram(ComputeProgramHandle* handle, int x, int y, int z)
{
    if (handle == nullptr)
        return;
    // x, y and z count threadgroups, not threads: 4 x 4 x 1 groups of 8 x 8 x 1 run 32 x 32 x 1
    // threads.
    const ComputeProgramMetal& program = *ToMetal(handle);
    const mtl::ComputeCommandEncoderRef& encoder = GetComputeEncoder();
    if (encoder != nullptr)
        encoder->DispatchThreadgroups(mtl::ThreadgroupSize{x, y, z}, ThreadsOf(program));
    // A further dispatch needs SetComputeProgram again, since that call opens the next encoder.
    EndComputeEncoder();
}

void GfxDeviceMetal::DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID arguments, uint32_t argumentOffset)
{
    if (handle == nullptr)
        return;
    BufferMetal* buffer = FindComputeBuffer(arguments);
    if (buffer == nullptr || buffer->GetRegion().buffer == nullptr)
        return;
    const ComputeProgramMetal& program = *ToMetal(handle);
    const BufferMetal::Region& region = buffer->GetRegion();
    const mtl::ThreadgroupSize threads = ThreadsOf(program);
    // The argument offset counts from the data, so the counter word is skipped: a 4-byte counter
    // and an offset of 16 give 20 within the region.
    const uint64_t start = buffer->CounterSize() + argumentOffset;
    if (GetGraphicsCaps().metal.hasIndirectDraws)
    {
        // The GPU reads the counts when the dispatch runs, so until then a CPU write must not land
        // in this region.
        buffer->StampUse();
        const mtl::ComputeCommandEncoderRef& encoder = GetComputeEncoder();
        if (encoder != nullptr)
            encoder->DispatchThreadgroupsWithIndirectBuffer(region.buffer, (size_t)(region.offset + start), threads);
    }
    else
    {
        // The counts as the CPU copy holds them now; three counts past the region dispatch nothing.
        if (region.contents == nullptr || start + 12 > region.size)
        {
            // Three 4-byte counts need 12 bytes: in a region of 32 a start of 20 fits and 24 does
            // not.
            ErrorString("Metal: DispatchComputeProgramIndirect arguments lie outside the buffer");
            EndComputeEncoder();
            return;
        }
        // contents is the address of the whole underlying buffer, so the region's own offset is
        // added before the start within it.
        const uint8_t* counts = region.contents + region.offset + start;
        const mtl::ComputeCommandEncoderRef& encoder = GetComputeEncoder();
        if (encoder != nullptr)
            encoder->DispatchThreadgroups(mtl::ThreadgroupSize{(int)ReadWord(counts), (int)ReadWord(counts + 4), (int)ReadWord(counts + 8)}, threads);
    }
    EndComputeEncoder();
}
