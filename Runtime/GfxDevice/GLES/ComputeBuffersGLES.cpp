// Compute buffers and images of the OpenGL ES device: storage-buffer and image bindings with their
// barriers, hidden counters kept in one shared atomic-counter buffer, compute buffer data, compute
// constant buffers, indirect dispatches and draws.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Tests target bits 4 and 5, the two compute kinds that carry a hidden counter.
    bool CarriesCounter(const BufferGLES& buffer) { return (buffer.GetDesc().target & 0x30) != 0; }
    // Bit 6 marks contents that draws or dispatches may read as their arguments, so a shader write
    // to such a buffer also needs the command barrier.
    bool IsArgumentsBuffer(const BufferGLES& buffer) { return (buffer.GetDesc().target & 0x40) != 0; }
}

// ---- Images ----

void GfxDeviceGLES::BindImageTexture(TextureID id, int unit)
{
    // An id without a texture, or a texture without a usable GL name, leaves the image unit as it
    // was.
    TextureGLES* texture = FindTextureGLES(id);
    if (texture == nullptr || texture->name == 0 || texture->name == kGLESInvalidName)
        return;
    uint32_t format = m_Api.GetTranslate().GetFormat(texture->format).internalFormat;
    uint32_t name = texture->name;
    if (format == GL_SRGB8 || format == GL_SRGB8_ALPHA8)
    {
        // sRGB formats cannot be images: a linear view of the same storage is bound instead.
        if (!GetGraphicsCaps().gles.hasTextureView)
            return;
        // The linear format has the same texel size as the sRGB one, which is what lets a view
        // reinterpret the storage without converting it.
        const uint32_t linear = format == GL_SRGB8 ? GL_RGB8 : GL_RGBA8;
        if (texture->viewName == 0)
        {
            // glTextureView needs a generated name that has never been bound, so the name goes
            // straight to it. The view is kept in viewName and reused by later binds; it covers
            // every mip level.
            texture->viewName = m_Api.GenTexture();
            if (auto view = reinterpret_cast<void(GL_APIENTRYP)(GLuint, GLenum, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint)>(m_Api.GetEntry(kGL_glTextureView)))
                view(texture->viewName, texture->target, texture->name, linear, 0, (GLuint)std::max(texture->mipCount, 1), 0,
                     (GLuint)std::max(texture->depth, 1));
        }
        name = texture->viewName;
        format = linear;
    }
    // The earlier write has to be checked before the stamp is replaced, or the new stamp would
    // hide which write the barrier is for. The image is bound read-write, so each bind counts as a
    // write.
    m_Barriers.RequireIfWritten(texture->writeStamp, kBarrierShaderImageAccess);
    texture->writeStamp = m_Barriers.counter + 1;
    // Cube, array, 3D and buffer targets bind all their layers at once; a plain 2D texture has the
    // single layer 0.
    const bool layered = texture->target != GL_TEXTURE_2D;
    if (auto bind = reinterpret_cast<PFNGLBINDIMAGETEXTUREPROC>(m_Api.GetEntry(kGL_glBindImageTexture)))
        bind((GLuint)unit, name, 0, layered ? GL_TRUE : GL_FALSE, 0, GL_READ_WRITE, format);
}

// ---- Storage buffers and counters ----

DataBufferGLES* GfxDeviceGLES::GetSharedCounterBuffer()
{
    // Created by the first caller that needs a counter and zeroed, so a slot that nobody has
    // written counts from 0.
    if (m_Counters.buffer == nullptr)
        m_Counters.buffer = DataBufferPoolGLES::Get().Acquire(kCounterBufferSize, 10, true);
    return m_Counters.buffer;
}

// Binds a compute buffer for the next draw or dispatch and notes the barriers that earlier writes
// to it require. A binding of INT_MAX leaves the data unbound and a negative counterOffset means
// no counter, so either half can be used alone. Data barriers are only collected here and go out
// when the work is issued; counter copies need theirs at once.
void GfxDeviceGLES::BindStorageBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset, bool markUsed, bool written)
{
    BufferGLES* buffer = FindComputeBufferGLES(id);
    if (buffer == nullptr || buffer->GetComputeState() == nullptr || buffer->GetDataBuffer() == nullptr)
        return;
    ComputeBufferStateGLES& state = *buffer->GetComputeState();
    DataBufferGLES& data = *buffer->GetDataBuffer();
    if (binding != INT_MAX)
    {
        // The two top bits select a texture view in place of a storage buffer: 0x80000003 samples
        // it on texture unit 3, 0x40000002 binds it as an image on unit 2, and a plain 3 is
        // storage binding 3.
        const uint32_t bits = (uint32_t)binding;
        if ((bits & 0xC0000000u) != 0)
        {
            if (GetGraphicsCaps().gles.hasTextureBuffer)
            {
                // The view is made on the first such bind and kept in the buffer's compute state,
                // so later binds find it by id.
                if (!state.viewTextureID.IsValid())
                {
                    state.viewTextureID = CreateTextureID();
                    if (TextureGLES* view = FindOrCreateTextureGLES(state.viewTextureID))
                    {
                        view->name = m_Api.GenTexture();
                        view->target = GL_TEXTURE_BUFFER;
                        view->format = 49;
                        m_Api.SetTextureBuffer(view->name, 49, data.GetName());
                    }
                }
                if (TextureGLES* view = FindTextureGLES(state.viewTextureID))
                {
                    // The view shares the buffer's memory, so it takes over the buffer's stamp;
                    // otherwise BindImageTexture would judge the barrier by the view's own last
                    // bind and miss writes made through the storage binding.
                    view->writeStamp = state.writeStamp;
                    if ((bits & 0x80000000u) != 0)
                    {
                        m_Barriers.RequireIfWritten(state.writeStamp, kBarrierTextureFetch);
                        m_StateCache.BindTexture(view->name, GL_TEXTURE_BUFFER, (int)(bits & 0xFFFFu), -1);
                    }
                    else
                        BindImageTexture(state.viewTextureID, (int)(bits & 0x3FFFFFFFu));
                }
            }
        }
        else
            m_Api.BindShaderStorageBuffer(binding, data.GetName());
    }
    if (markUsed)
        data.MarkUsed();
    // These checks read the stamp of the previous write and must stay ahead of the block that
    // replaces it for the coming one.
    m_Barriers.RequireIfWritten(state.writeStamp, kBarrierShaderStorage);
    if (IsArgumentsBuffer(*buffer))
        m_Barriers.RequireIfWritten(state.writeStamp, kBarrierCommand);
    if (written)
    {
        state.writeStamp = m_Barriers.counter + 1;
        data.MarkModified();
    }
    if (counterOffset < 0)
        return;
    // Counters are 4 bytes each, so offset 12 is slot 3. Each slot of the shared buffer has at
    // most one owner at a time.
    const int slot = counterOffset / 4;
    if (slot >= kCounterSlotCount)
    {
        // The offset comes from the shader: a counter past the shared buffer is not bound.
        ErrorStringFormat("Compute buffer counter offset %d lies outside the counter buffer; the counter is not bound", counterOffset);
        return;
    }
    DataBufferGLES* shared = GetSharedCounterBuffer();
    BufferGLES* owner = m_Counters.owners[slot];
    if (owner != nullptr && owner != buffer)
    {
        // Another buffer's live count sits in this slot. It is saved to that buffer's own counter
        // buffer before the slot is reused, or the count would be lost. The copy runs now, so its
        // barrier cannot wait for the next draw or dispatch.
        ComputeBufferStateGLES& ownerState = *owner->GetComputeState();
        m_Barriers.IssueNow(m_Api, ownerState.counterStamp, kBarrierAtomicCounter);
        if (owner->GetCounterBuffer() != nullptr)
            owner->GetCounterBuffer()->CopyFrom(*shared, (size_t)slot * 4, 0, 4);
        // With no slot, the evicted buffer's count is taken from its own counter buffer until it
        // is bound again.
        ownerState.counterSlot = -1;
        m_Counters.owners[slot] = nullptr;
    }
    if (m_Counters.owners[slot] != buffer)
    {
        // The count about to move may come from shader increments, which have to be visible to the
        // copy below.
        m_Barriers.IssueNow(m_Api, state.counterStamp, kBarrierAtomicCounter);
        // A stale counterSlot is not enough: the owner table must agree, since ForgetCounterOwner
        // clears the table alone.
        if (state.counterSlot >= 0 && state.counterSlot < kCounterSlotCount && m_Counters.owners[state.counterSlot] == buffer)
        {
            // The buffer moves between slots when shaders place its counter differently, for
            // example from offset 0 to offset 8, slot 0 to slot 2. Source and destination cannot
            // overlap, because the buffer owns the old slot and not the new one.
            shared->CopyFrom(*shared, (size_t)state.counterSlot * 4, (size_t)slot * 4, 4);
            m_Counters.owners[state.counterSlot] = nullptr;
        }
        else if (buffer->GetCounterBuffer() != nullptr)
            shared->CopyFrom(*buffer->GetCounterBuffer(), 0, (size_t)slot * 4, 4);
        m_Counters.owners[slot] = buffer;
    }
    else if (m_Barriers.NeedsBarrier(state.counterStamp, kBarrierAtomicCounter))
        m_Barriers.pending |= BarriersGLES::Bit(kBarrierAtomicCounter);
    // The shader may count from now on: the value is visible after the next atomic-counter barrier.
    state.counterStamp = m_Barriers.counter + 1;
    state.counterSlot = slot;
    m_Api.BindAtomicCounterBuffer(counterBinding, shared->GetName());
}

// Drops the table's raw pointers to a buffer. A pointer left behind after the buffer is freed
// would be dereferenced by the next BindStorageBuffer that evicts the slot's owner. The argument
// is only compared, never read.
void GfxDeviceGLES::ForgetCounterOwner(const BufferGLES* buffer)
{
    for (BufferGLES*& owner : m_Counters.owners)
        if (owner == buffer)
            owner = nullptr;
}

// Writes the value to both places a count can live: the buffer's own counter buffer, read when it
// next gets a slot, and its shared slot if it owns one, which is the copy shaders change.
void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* gfxBuffer, uint32_t value)
{
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr || buffer->GetComputeState() == nullptr)
        return;
    if (buffer->GetCounterBuffer() != nullptr)
        buffer->GetCounterBuffer()->Upload(0, 4, &value);
    const int slot = buffer->GetComputeState()->counterSlot;
    if (slot >= 0 && slot < kCounterSlotCount && m_Counters.owners[slot] == buffer)
        GetSharedCounterBuffer()->Upload((size_t)slot * 4, 4, &value);
}

// Copies the 4-byte count into another buffer's data on the GPU, with no readback to the CPU.
void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* sourceBuffer, GfxBuffer* destinationBuffer, uint32_t destinationOffset)
{
    BufferGLES* source = static_cast<BufferGLES*>(sourceBuffer);
    BufferGLES* destination = static_cast<BufferGLES*>(destinationBuffer);
    if (source == nullptr || destination == nullptr || source->GetComputeState() == nullptr || destination->GetComputeState() == nullptr ||
        !CarriesCounter(*source) || m_Counters.buffer == nullptr || destination->GetDataBuffer() == nullptr)
        return;
    // The four bytes must fit: in a 16-byte buffer offset 12 is the last one accepted.
    if ((size_t)destinationOffset + 4 > destination->GetBufferSize())
        return;
    ComputeBufferStateGLES& state = *source->GetComputeState();
    // All three barriers come before the copy, since it reads the counter and writes data that
    // shaders may have written earlier.
    m_Barriers.IssueNow(m_Api, state.writeStamp, kBarrierBufferUpdate);
    m_Barriers.IssueNow(m_Api, state.counterStamp, kBarrierAtomicCounter);
    m_Barriers.IssueNow(m_Api, destination->GetComputeState()->writeStamp, kBarrierBufferUpdate);
    // While the source owns a slot the shared buffer has the current count and its own counter
    // buffer may be behind; without a slot the saved count is the current one.
    const int slot = state.counterSlot;
    if (slot >= 0 && slot < kCounterSlotCount && m_Counters.owners[slot] == source)
        destination->GetDataBuffer()->CopyFrom(*m_Counters.buffer, (size_t)slot * 4, destinationOffset, 4);
    else if (source->GetCounterBuffer() != nullptr)
        destination->GetDataBuffer()->CopyFrom(*source->GetCounterBuffer(), 0, destinationOffset, 4);
}

// ---- Compute buffer data ----

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* gfxBuffer, const void* data, size_t size, size_t offset)
{
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr || buffer->GetComputeState() == nullptr || buffer->GetDataBuffer() == nullptr || data == nullptr)
        return;
    const size_t total = buffer->GetBufferSize();
    // Size 0 stands for the whole buffer, so it passes the range check below only with offset 0.
    if (size == 0)
        size = total;
    // Comparing with the space left avoids offset + size, which could wrap around. A range that
    // does not fit is dropped whole, not cut.
    if (offset > total || size > total - offset)
        return;
    ComputeBufferStateGLES& state = *buffer->GetComputeState();
    // Earlier shader writes are ordered before this upload, or they could land on top of the new
    // data.
    m_Barriers.IssueNow(m_Api, state.writeStamp, kBarrierBufferUpdate);
    buffer->GetDataBuffer()->EnsureSize(total);
    buffer->GetDataBuffer()->Upload(offset, size, data);
    state.writeStamp = m_Barriers.counter;
    m_Barriers.RequireIfWritten(state.writeStamp, kBarrierBufferUpdate);
}

void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* gfxBuffer, void* destination, size_t size, size_t offset)
{
    BufferGLES* buffer = static_cast<BufferGLES*>(gfxBuffer);
    if (buffer == nullptr || buffer->GetDataBuffer() == nullptr || destination == nullptr)
        return;
    // Here size 0 has no special meaning; the caller gives the exact byte count. On a refused
    // range or a failed map the destination stays untouched.
    if (offset > buffer->GetBufferSize() || size > buffer->GetBufferSize() - offset)
        return;
    // Makes shader writes visible to the mapping; without it the CPU could read the old contents.
    if (buffer->GetComputeState() != nullptr)
        m_Barriers.IssueNow(m_Api, buffer->GetComputeState()->writeStamp, kBarrierBufferUpdate);
    const void* mapped = buffer->GetDataBuffer()->Map(offset, size, GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    buffer->GetDataBuffer()->Unmap();
}

// ---- Random-write targets before a draw ----

void GfxDeviceGLES::BindRandomWriteTargets()
{
    const GpuProgramParameters* parameters = m_Draw.parameters;
    // maxTarget is the highest index set and is inclusive; after a clear it is -1 and the loop
    // does not run.
    for (int i = 0; i <= m_RandomWrite.maxTarget && i < kRandomWriteTargetCount; ++i)
    {
        if (m_RandomWrite.textures[i].IsValid())
            BindImageTexture(m_RandomWrite.textures[i], i);
        else if (m_RandomWrite.buffers[i].IsValid() && parameters != nullptr && (size_t)i < parameters->m_Buffers.size())
        {
            // Target i pairs with the i-th buffer parameter of the current program, which supplies
            // the binding and the counter's place; a buffer with no such parameter is not bound.
            // Textures use the target index itself as the image unit.
            const GpuProgramParameters::BufferParameter& parameter = parameters->m_Buffers[(size_t)i];
            BindStorageBuffer(m_RandomWrite.buffers[i], parameter.index, parameter.extra[0], parameter.extra[1], true, true);
        }
    }
}

// The handle carries a compute buffer id. The data is bound as read only, so its write stamp
// stays, yet a counter bound with it is still stamped as written.
void GfxDeviceGLES::BindBufferParameter(const GpuProgramParameters::BufferParameter& parameter, int32_t handle)
{
    ComputeBufferID id;
    id.id = (uint32_t)handle;
    BindStorageBuffer(id, parameter.index, parameter.extra[0], parameter.extra[1], true, false);
}

// ---- Indirect work ----

void GfxDeviceGLES::DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID arguments, uint32_t offset)
{
    BufferGLES* buffer = FindComputeBufferGLES(arguments);
    if (handle == nullptr || buffer == nullptr || buffer->GetDataBuffer() == nullptr)
        return;
    m_StateCache.UseProgram(handle->program, false, 0, 0);
    if (buffer->GetComputeState() != nullptr)
        m_Barriers.RequireIfWritten(buffer->GetComputeState()->writeStamp, kBarrierCommand);
    // Widens the dispatch filter by the command kind, so that a barrier required for the arguments
    // goes out before the GPU reads them.
    m_Barriers.filter = kBarrierFilterDispatch | BarriersGLES::Bit(kBarrierCommand);
    m_Barriers.Issue(m_Api);
    m_Api.DispatchComputeIndirect(buffer->GetDataBuffer()->GetName(), offset);
}

// Shared path of the indirect draws. Counts come from the arguments buffer at the given offset, so
// the CPU never sees how much is drawn. A null index buffer selects the non-indexed call.
void GfxDeviceGLES::DrawIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration,
                                 GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    BufferGLES* buffer = FindComputeBufferGLES(arguments);
    if (buffer == nullptr || buffer->GetDataBuffer() == nullptr || m_Draw.skipDraws)
        return;
    if (buffer->GetComputeState() != nullptr)
        m_Barriers.RequireIfWritten(buffer->GetComputeState()->writeStamp, kBarrierCommand);
    // Set ahead of BeforeDrawCall so that it holds for the barriers issued for this draw.
    m_Barriers.filter = kBarrierFilterIndirect;
    if (streams != nullptr && streamCount > 0 && declaration != nullptr && GetGraphicsCaps().gles.hasBaseVertex)
        BindVertexStreams(declaration, streams, streamCount, 0, 0);
    BeforeDrawCall();
    const uint32_t name = buffer->GetDataBuffer()->GetName();
    if (indexBuffer != nullptr)
    {
        BufferGLES* indices = static_cast<BufferGLES*>(indexBuffer);
        m_Api.BindElementArrayBuffer(indices->GetDataBuffer() != nullptr ? indices->GetDataBuffer()->GetName() : 0);
        m_Api.DrawElementsIndirect(topology, name, offset);
        if (indices->GetDataBuffer() != nullptr)
            indices->GetDataBuffer()->MarkUsed();
    }
    else
        m_Api.DrawArraysIndirect(topology, name, offset);
    // Marks the buffers with the current frame, so the pool does not recycle them while the GPU
    // may still read them.
    buffer->GetDataBuffer()->MarkUsed();
    for (int i = 0; streams != nullptr && i < streamCount; ++i)
        if (BufferGLES* stream = static_cast<BufferGLES*>(streams[i].buffer); stream != nullptr && stream->GetDataBuffer() != nullptr)
            stream->GetDataBuffer()->MarkUsed();
    AfterDrawCall();
}

void GfxDeviceGLES::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration,
                                        GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    DrawIndirect(indexBuffer, streams, streamCount, declaration, topology, arguments, offset);
}

// Draws without vertex streams; the vertex shader has to produce its vertices from other inputs,
// such as its vertex index.
void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    DrawIndirect(nullptr, nullptr, 0, nullptr, topology, arguments, offset);
}

// As above, but with the indices read from a real index buffer.
void GfxDeviceGLES::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t offset)
{
    DrawIndirect(indexBuffer, nullptr, 0, nullptr, topology, arguments, offset);
}
