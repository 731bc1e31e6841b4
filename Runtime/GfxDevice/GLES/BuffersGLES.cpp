/*
 * Manages GL buffer storage and tracks by frame number which of it the GPU may still read.
 * BufferGLES and ConstantBuffersGLES borrow DataBufferGLES objects from one shared pool, fill
 * them, and exchange a busy one for another when new contents arrive. MarkUsed stamps a buffer
 * with the current frame, and EndFrame advances the completed frame as fences signal; a buffer is
 * busy while its stamp lies between the two. Released buffers wait in the pool until they are no
 * longer busy, then lie in free lists by usage class and size for reuse, and are deleted after
 * long disuse.
 */
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    DataBufferPoolGLES* s_Pool = nullptr;

    constexpr uint32_t kUsageHints[kDataBufferUsageClassCount] = {
        GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
        GL_STREAM_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};

    // The index of a target no class has; binding it would be a fault of the caller.
    constexpr int kInvalidTargetIndex = (int)0xDEADDEAD;
    enum { kTargetElementArray = 0, kTargetArray = 1, kTargetCopyWrite = 2 };

    bool IsComputeKind(int targetFlags) { return (targetFlags & 0x7C) != 0; }
    // Both bits lie within the mask above, so a buffer with a counter is also of compute kind.
    bool HasCounter(int targetFlags) { return (targetFlags & 0x30) != 0; }
}

uint32_t GetDataBufferUsageHintGLES(int usageClass)
{
    return usageClass >= 0 && usageClass < kDataBufferUsageClassCount ? kUsageHints[usageClass] : GL_DYNAMIC_DRAW;
}

// Picks the binding through which a buffer is created, filled and mapped, which need not be the
// one it is drawn from. With hasCopyBuffer but not bufferBindAnyTarget, class 5 gives
// kTargetCopyWrite; with neither it gives kTargetElementArray.
int GetDataBufferTargetIndexGLES(int usageClass)
{
    const GLESCaps& gles = GetGraphicsCaps().gles;
    if (usageClass == 3 || (usageClass >= 7 && usageClass <= 10))
        return gles.hasCopyBuffer ? kTargetCopyWrite : kTargetArray;
    if (usageClass >= 0 && usageClass <= 2)
        return gles.bufferBindAnyTarget ? kTargetArray : (gles.hasCopyBuffer ? kTargetCopyWrite : kTargetArray);
    if (usageClass >= 4 && usageClass <= 6)
        return gles.bufferBindAnyTarget ? kTargetElementArray : (gles.hasCopyBuffer ? kTargetCopyWrite : kTargetElementArray);
    return kInvalidTargetIndex;
}

// ---- DataBufferGLES ----

DataBufferGLES::DataBufferGLES(DataBufferPoolGLES& pool, size_t size, int usageClass, bool clear)
    : m_Pool(&pool), m_Size(size), m_UsageClass(usageClass)
{
    // An invalid class is reported but still constructed: the hint falls back to GL_DYNAMIC_DRAW,
    // and on release the pool deletes the object, having no list for it.
    if (usageClass < 0 || usageClass >= kDataBufferUsageClassCount)
        LogPrintf("ERROR: Invalid DataBufferGLES usage: %d\n", usageClass);
    m_UsageHint = GetDataBufferUsageHintGLES(usageClass);
    // Clearing needs storage, so it is allocated now; otherwise that waits for the first upload,
    // map or copy.
    if (clear)
    {
        Allocate(size, nullptr);
        if (ApiGLES* api = GetCurrentApiGLES())
            api->ClearBufferObject(m_Name, GetDataBufferTargetIndexGLES(m_UsageClass), 0, size);
    }
}

DataBufferGLES::~DataBufferGLES()
{
    if (m_Name != 0)
        if (ApiGLES* api = GetCurrentApiGLES())
            api->DeleteBufferObject(m_Name);
}

// The pool may delete the object or give it to someone else, so the caller must drop its pointer.
void DataBufferGLES::Release() { m_Pool->Release(this); }

// Gives the buffer fresh storage, under the same GL name once it has one. Earlier contents are
// lost, and with null data the new ones are undefined. m_Size follows the request even when that
// is smaller.
void DataBufferGLES::Allocate(size_t size, const void* data)
{
    ApiGLES* api = GetCurrentApiGLES();
    if (api != nullptr)
    {
        const int target = GetDataBufferTargetIndexGLES(m_UsageClass);
        if (m_Name == 0)
            m_Name = api->CreateBufferObject(target, size, data, m_UsageHint);
        else
            api->RespecifyBufferObject(m_Name, target, size, data, m_UsageHint);
    }
    m_Size = size;
    m_StorageFrame = m_Pool->GetCurrentFrame();
    m_HasStorage = true;
}

void DataBufferGLES::EnsureSize(size_t size)
{
    if (!m_HasStorage || m_Size < size)
        Allocate(size, nullptr);
}

void DataBufferGLES::Upload(size_t offset, size_t size, const void* data)
{
    if (!m_HasStorage)
    {
        // A first upload that covers the whole buffer creates and fills the storage in a single
        // call. A partial one, such as 16 bytes into a 64-byte buffer, needs the full storage
        // first.
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            MarkModified();
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data != nullptr)
        if (ApiGLES* api = GetCurrentApiGLES())
            api->UpdateBufferObject(m_Name, GetDataBufferTargetIndexGLES(m_UsageClass), offset, size, data);
    MarkModified();
}

void* DataBufferGLES::Map(size_t offset, size_t length, uint32_t access)
{
    if (!m_HasStorage)
        Allocate(m_Size, nullptr);
    // Remembered for Unmap, which gets no access mask: a mapping that only read must not count as
    // a modification.
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    ApiGLES* api = GetCurrentApiGLES();
    return api != nullptr ? api->MapBufferObject(m_Name, GetDataBufferTargetIndexGLES(m_UsageClass), offset, length, access) : nullptr;
}

void DataBufferGLES::FlushMapped(size_t offset, size_t length)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        if (ApiGLES* api = GetCurrentApiGLES())
            api->FlushBufferObject(m_Name, GetDataBufferTargetIndexGLES(m_UsageClass), offset, length);
}

void DataBufferGLES::Unmap()
{
    if (ApiGLES* api = GetCurrentApiGLES())
        api->UnmapBufferObject(m_Name, GetDataBufferTargetIndexGLES(m_UsageClass));
    if (!m_ReadOnlyMapping)
        MarkModified();
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size)
{
    if (!m_HasStorage)
        Allocate(m_Size, nullptr);
    if (ApiGLES* api = GetCurrentApiGLES())
        api->CopyBufferObject(source.m_Name, m_Name, sourceOffset, destinationOffset, size);
    MarkModified();
}

void DataBufferGLES::MarkModified() { m_ModifiedFrame = m_Pool->GetCurrentFrame(); }
void DataBufferGLES::MarkUsed() { m_UseFrame = m_Pool->GetCurrentFrame(); }

bool DataBufferGLES::IsInFlight() const
{
    // With current frame 12 and completed frame 10, a buffer used in 11 or 12 is in flight and one
    // used in 10 is not. A use frame ahead of the current one does not count either.
    return m_Pool->GetCurrentFrame() >= m_UseFrame && m_Pool->GetCompletedFrame() < m_UseFrame;
}

// ---- DataBufferPoolGLES ----

DataBufferPoolGLES& DataBufferPoolGLES::Get()
{
    if (s_Pool == nullptr)
        s_Pool = VELTO_NEW(DataBufferPoolGLES, kMemGfxDevice);
    return *s_Pool;
}

// Borrowed buffers are not tracked here, yet they keep a pointer to the pool, so they have to be
// released before it goes.
void DataBufferPoolGLES::Destroy()
{
    if (s_Pool == nullptr)
        return;
    VELTO_DELETE(s_Pool, kMemGfxDevice);
    s_Pool = nullptr;
}

DataBufferPoolGLES::~DataBufferPoolGLES() { Clear(); }

DataBufferGLES* DataBufferPoolGLES::Acquire(size_t size, int usageClass, bool clearToZero)
{
    if (usageClass >= 0 && usageClass < kDataBufferUsageClassCount)
    {
        std::multimap<size_t, DataBufferGLES*>& free = m_FreeBuffers[usageClass];
        auto found = free.lower_bound(size);
        if (found != free.end())
        {
            // Clamped at 0, as a negative value would turn into a huge size_t and let any buffer
            // pass.
            const size_t minimum = (size_t)std::max<int64_t>(GetGraphicsCaps().gles.minBufferSize, 0);
            // Bounds the waste: a request of 1000 bytes accepts a free buffer of up to 1500, or up
            // to minBufferSize if that is larger, and otherwise gets a new one. Compute buffers
            // must match exactly.
            const size_t limit = usageClass == kDataBufferUsageCompute ? size : std::max(size * 3 / 2, minimum);
            if (found->first <= limit)
            {
                DataBufferGLES* buffer = found->second;
                free.erase(found);
                // A reused buffer keeps its old contents unless a clear is asked for, and the
                // clear covers only the requested bytes, not the rest of a larger buffer.
                if (clearToZero)
                    if (ApiGLES* api = GetCurrentApiGLES())
                        api->ClearBufferObject(buffer->GetName(), GetDataBufferTargetIndexGLES(usageClass), 0, size);
                return buffer;
            }
        }
    }
    // The 64-byte floor lets small requests share: a buffer made for 16 bytes can later serve a
    // request for 48, whose limit is at least 72.
    const size_t allocated = usageClass == kDataBufferUsageCompute ? size : std::max<size_t>(size, 64);
    return VELTO_NEW(DataBufferGLES, kMemGfxDevice, *this, allocated, usageClass, clearToZero);
}

void DataBufferPoolGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A busy buffer must not reach the free lists, since Acquire gives out what it finds there
    // without checking frames.
    if (buffer->IsInFlight())
        m_InFlight.push_back(buffer);
    else
        ToFree(buffer);
}

void DataBufferPoolGLES::ToFree(DataBufferGLES* buffer)
{
    const int usageClass = buffer->GetUsageClass();
    if (usageClass < 0 || usageClass >= kDataBufferUsageClassCount)
    {
        VELTO_DELETE(buffer, kMemGfxDevice);
        return;
    }
    // The size is the key, so it must not change while the buffer is listed.
    m_FreeBuffers[usageClass].emplace(buffer->GetSize(), buffer);
}

bool DataBufferPoolGLES::IsIdle(const DataBufferGLES& buffer) const
{
    return buffer.GetUseFrame() > m_CurrentFrame || buffer.GetUseFrame() <= m_CompletedFrame;
}

void DataBufferPoolGLES::EndFrame()
{
    ApiGLES* api = GetCurrentApiGLES();
    if (GetGraphicsCaps().gles.hasSyncObjects && api != nullptr)
    {
        size_t signalled = 0;
        // Fences are appended frame by frame, so the first one not signalled ends the search.
        while (signalled < m_Fences.size() && api->IsFenceSignaled(m_Fences[signalled].sync))
        {
            m_CompletedFrame = m_Fences[signalled].frame;
            api->DeleteSync(m_Fences[signalled].sync);
            ++signalled;
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + (ptrdiff_t)signalled);
        // Issued after the frame's commands, the fence signals once the GPU is through with them,
        // and it carries the number that m_CompletedFrame then takes.
        m_Fences.push_back(Fence{api->FenceSync(), m_CurrentFrame});
        // Nothing else bounds how far the frames run ahead of the GPU (a headless surface never
        // swaps): a software driver then queues ever more frames of commands, and keeps the memory
        // of its deepest queue. Before the next frame starts, the frames older than the last
        // kMaxFramesInFlight are finished. A fence that does not signal in time is left for the
        // next frame's check.
        while (m_Fences.size() > kMaxFramesInFlight && api->WaitFence(m_Fences.front().sync, kFrameWaitNanoseconds))
        {
            m_CompletedFrame = m_Fences.front().frame;
            api->DeleteSync(m_Fences.front().sync);
            m_Fences.erase(m_Fences.begin());
        }
    }
    else
        ++m_CompletedFrame;
    // Without fences both counters advance together, so a frame counts as completed a fixed number
    // of frames later. This increment follows the fence code because the fence needs the number of
    // the frame that is ending.
    ++m_CurrentFrame;

    for (size_t i = 0; i < m_InFlight.size();)
    {
        DataBufferGLES* buffer = m_InFlight[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        // The last entry fills the gap, so i stays put and that entry is examined next; the order
        // of the list carries no meaning.
        m_InFlight[i] = m_InFlight.back();
        m_InFlight.pop_back();
        ToFree(buffer);
    }

    if (m_CurrentFrame % 10 != 0)
        return;
    for (std::multimap<size_t, DataBufferGLES*>& free : m_FreeBuffers)
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Size adds to the age, up to 50, so large buffers go sooner: one of 600,000 bytes is
            // due after 9 unused frames, one of 6,000 bytes, which counts about 1, after about 58.
            const float age = (float)(m_CurrentFrame - buffer->GetUseFrame()) + std::min((float)buffer->GetSize() * 0.00016666666f, 50.0f);
            if (age >= 59.0f && IsIdle(*buffer))
            {
                VELTO_DELETE(buffer, kMemGfxDevice);
                it = free.erase(it);
            }
            else
                ++it;
        }
}

void DataBufferPoolGLES::Clear()
{
    // Nothing waits for the GPU here; GL keeps deleted storage alive as long as issued commands
    // need it.
    for (DataBufferGLES* buffer : m_InFlight)
        VELTO_DELETE(buffer, kMemGfxDevice);
    m_InFlight.clear();
    for (std::multimap<size_t, DataBufferGLES*>& free : m_FreeBuffers)
    {
        for (auto& entry : free)
            VELTO_DELETE(entry.second, kMemGfxDevice);
        free.clear();
    }
    if (ApiGLES* api = GetCurrentApiGLES())
        for (const Fence& fence : m_Fences)
            api->DeleteSync(fence.sync);
    m_Fences.clear();
}

// ---- BufferGLES ----

int BufferGLES::UsageClassOf(int targetFlags, int usageMode)
{
    // Compute kind wins over the other flags, and flag 2 over flag 1. Flag 2 with mode 2 gives 4 +
    // 2 = 6; a mode out of range counts as dynamic, 5 or 1; with none of these flags the class is
    // 0.
    if (IsComputeKind(targetFlags))
        return kDataBufferUsageCompute;
    if ((targetFlags & 2) != 0)
        return usageMode >= 0 && usageMode <= 2 ? 4 + usageMode : 5;
    if ((targetFlags & 1) != 0)
        return usageMode >= 0 && usageMode <= 3 ? usageMode : 1;
    return 0;
}

namespace
{
    // Built on first use, so it does not depend on the order of static initialisation. The
    // pointers are not owned.
    std::map<uint32_t, BufferGLES*>& ComputeBuffers()
    {
        static std::map<uint32_t, BufferGLES*> s_Buffers;
        return s_Buffers;
    }
}

BufferGLES* FindComputeBufferGLES(ComputeBufferID id)
{
    auto found = ComputeBuffers().find(id.id);
    return found != ComputeBuffers().end() ? found->second : nullptr;
}

BufferGLES::BufferGLES(const GfxBufferDesc& desc, const void* initialData) : GfxBuffer(desc)
{
    // Leaves m_Data null; the destructor, Update, BeginWrite and EndWrite test for that.
    if (IsComputeKind(desc.target) && (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) == 0)
        return;
    m_UsageClass = UsageClassOf(desc.target, desc.usage);
    AcquireDataBuffer(m_Data, desc.size, m_UsageClass);
    if (HasCounter(desc.target))
        AcquireDataBuffer(m_Counter, 4, kDataBufferUsageCompute);
    if (initialData != nullptr)
    {
        AcquireDataBuffer(m_Data, desc.size, m_UsageClass);
        m_Data->Upload(0, desc.size, initialData);
    }
    if (IsComputeKind(desc.target))
    {
        m_Compute = VELTO_NEW(ComputeBufferStateGLES, kMemGfxDevice);
        // A later buffer with the same id takes over the entry; id 0 is not registered.
        if (desc.computeBufferID.id != 0)
            ComputeBuffers()[desc.computeBufferID.id] = this;
    }
}

BufferGLES::~BufferGLES()
{
    if (m_Data != nullptr)
        m_Data->Release();
    if (m_Counter != nullptr)
        m_Counter->Release();
    auto found = ComputeBuffers().find(m_Desc.computeBufferID.id);
    // Another buffer may have taken over the id since, and its entry has to stay.
    if (m_Desc.computeBufferID.id != 0 && found != ComputeBuffers().end() && found->second == this)
        ComputeBuffers().erase(found);
    if (m_Compute != nullptr)
        VELTO_DELETE(m_Compute, kMemGfxDevice);
}

// Replaces the whole contents, because the buffer swapped in for a busy one holds none of the old;
// data must therefore supply m_Desc.size bytes.
void BufferGLES::Update(const void* data)
{
    if (m_Data == nullptr)
        return;  // a compute buffer without compute support has no storage
    AcquireDataBuffer(m_Data, m_Desc.size, m_UsageClass);
    m_Data->Upload(0, m_Desc.size, data);
}

// Returns memory for the caller to fill, either the mapped buffer or a staging copy; the bytes
// reach GL through EndWrite. m_WriteOffset and m_WriteMapped carry the choice over, so two writes
// to one buffer cannot overlap.
void* BufferGLES::BeginWrite(size_t offset, size_t size)
{
    if (m_Data == nullptr || offset > m_Desc.size)
        return nullptr;
    // Size 0 means up to the end. In a 1024-byte buffer, offset 256 with size 0 or 1000 gives 768;
    // the check above keeps the subtraction from wrapping.
    if (size == 0 || size > m_Desc.size - offset)
        size = m_Desc.size - offset;
    m_WriteOffset = offset;
    m_WriteMapped = GetGraphicsCaps().gles.hasMapBufferRange;
    if (m_WriteMapped)
    {
        // Usage 1 keeps storage that is large enough. Usage 2 starts over with new storage at
        // offset 0 and maps that same storage at later offsets.
        if (m_Desc.usage == 1)
        {
            m_Data->EnsureSize(offset + size);
            return m_Data->Map(offset, size, 0x3A);
        }
        if (m_Desc.usage == 2)
        {
            if (offset == 0)
                m_Data->Allocate(m_Desc.size, nullptr);  // orphans the storage the GPU may still read
            return m_Data->Map(offset, size, 0x32);
        }
        return nullptr;
    }
    if (m_Staging.size() < m_Desc.size)
        m_Staging.resize(m_Desc.size);
    return m_Staging.data() + offset;
}

void BufferGLES::EndWrite(size_t bytesWritten)
{
    if (m_Data == nullptr)
        return;
    // After a write begun at 256 of 1024 bytes, a count of 900 is cut to 768.
    bytesWritten = std::min(bytesWritten, m_Desc.size - std::min(m_WriteOffset, m_Desc.size));
    if (m_WriteMapped)
    {
        m_Data->FlushMapped(m_WriteOffset, bytesWritten);
        m_Data->Unmap();
        return;
    }
    if (m_Staging.size() < m_WriteOffset + bytesWritten)
        return;  // no write was begun
    m_Data->EnsureSize(m_WriteOffset + bytesWritten);
    m_Data->Upload(m_WriteOffset, bytesWritten, m_Staging.data() + m_WriteOffset);
    // Swapping with an empty vector frees the memory, which clear() would keep; other usages hold
    // it for the next write.
    if (m_Desc.usage == 0)
        std::vector<uint8_t>().swap(m_Staging);
}

// Makes slot point to a buffer that is large enough and not in flight, keeping the present one if
// it already is. After an exchange the old contents are gone, so the caller has to write
// everything it needs.
void BufferGLES::AcquireDataBuffer(DataBufferGLES*& slot, size_t size, int usageClass)
{
    if (slot != nullptr && slot->GetSize() >= size && !slot->IsInFlight())
        return;
    if (slot != nullptr)
        slot->Release();
    slot = DataBufferPoolGLES::Get().Acquire(size, usageClass, IsComputeKind(m_Desc.target));
    if (usageClass == 3)
        slot->EnsureSize(size);
}

// ---- ConstantBuffersGLES ----

int ConstantBuffersGLES::Find(uint64_t key) const
{
    // Entries are only appended until Clear drops them all, so an index stays valid as a handle.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].first == key)
            return (int)i;
    return -1;
}

int ConstantBuffersGLES::FindOrCreate(uint64_t key, const void* initialData, uint32_t size)
{
    const int found = Find(key);
    if (found >= 0)
    {
        Record& record = *m_Entries[(size_t)found].second;
        if (initialData != nullptr)
        {
            // The record's own size governs the copy, not the argument, so initialData must hold
            // that many bytes.
            std::memcpy(record.shadow, initialData, record.size);
            record.dirty = true;
        }
        return found;
    }
    Record* record = VELTO_NEW(Record, kMemGfxDevice);
    record->size = size;
    // Zero-filled, so bytes nobody has set are uploaded as zero. Size 0 still gets one byte.
    record->shadow = new uint8_t[size == 0 ? 1 : size]();
    if (initialData != nullptr)
        std::memcpy(record->shadow, initialData, size);
    record->buffer = DataBufferPoolGLES::Get().Acquire(size, kDataBufferUsageUniform, false);
    m_Entries.emplace_back(key, record);
    return (int)m_Entries.size() - 1;
}

void ConstantBuffersGLES::SetBinding(int index, int bindingPoint)
{
    if (index < 0 || bindingPoint < 0 || (size_t)index >= m_Entries.size())
        return;
    m_Entries[(size_t)index].second->binding = (int16_t)bindingPoint;
}

void ConstantBuffersGLES::MoveBinding(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || (size_t)fromIndex >= m_Entries.size() || (size_t)toIndex >= m_Entries.size())
        return;
    m_Entries[(size_t)toIndex].second->binding = m_Entries[(size_t)fromIndex].second->binding;
    // With -1 UpdateAndBind still uploads changed data but binds nothing.
    m_Entries[(size_t)fromIndex].second->binding = -1;
}

void ConstantBuffersGLES::ResetBindings()
{
    for (auto& entry : m_Entries)
        entry.second->binding = -1;
}

void ConstantBuffersGLES::SetData(int index, uint32_t offset, const void* data, uint32_t size)
{
    if (index < 0 || (size_t)index >= m_Entries.size() || data == nullptr)
        return;
    Record& record = *m_Entries[(size_t)index].second;
    // Offsets come from the program's reflection: a write past the record is cut at its end.
    if (offset >= record.size || size > record.size - offset)
    {
        if (!m_ReportedOverrun)
        {
            m_ReportedOverrun = true;
            ErrorStringFormat("Constant buffer write of %u bytes at offset %u reaches past its %u bytes; the excess is dropped",
                              size, offset, record.size);
        }
        if (offset >= record.size)
            return;
        // A 64-byte record takes only 16 of 32 bytes written at offset 48.
        size = record.size - offset;
    }
    uint8_t* target = record.shadow + offset;
    // An unchanged value leaves dirty alone and saves an upload. The 4-byte case compares two
    // integers, loaded with memcpy since neither pointer need be aligned.
    if (size == 4)
    {
        uint32_t incoming, held;
        std::memcpy(&incoming, data, 4);
        std::memcpy(&held, target, 4);
        if (incoming == held)
            return;
    }
    else if (std::memcmp(target, data, size) == 0)
        return;
    std::memcpy(target, data, size);
    record.dirty = true;
}

// Lets the combined record stand for the record of either eye. All three must already exist under
// the same size, which is part of the key, or nothing is linked.
void ConstantBuffersGLES::LinkStereo(int leftNameID, int rightNameID, int combinedNameID, uint32_t size)
{
    const int left = Find(MakeKey(leftNameID, size));
    const int right = Find(MakeKey(rightNameID, size));
    const int combined = Find(MakeKey(combinedNameID, size));
    if (left < 0 || right < 0 || combined < 0)
        return;
    Record& record = *m_Entries[(size_t)combined].second;
    // Records are allocated one by one, so these pointers survive the growth of m_Entries.
    record.eyes[0] = m_Entries[(size_t)left].second;
    record.eyes[1] = m_Entries[(size_t)right].second;
}

void ConstantBuffersGLES::UpdateAndBind(int eye, bool skipShared)
{
    ApiGLES* api = GetCurrentApiGLES();
    for (auto& entry : m_Entries)
    {
        Record* record = entry.second;
        // Read before record may change to that of the eye, whose buffer goes to the binding point
        // of the combined entry.
        const int binding = record->binding;
        if ((eye == 0 || eye == 1) && record->eyes[eye] != nullptr)
        {
            if (skipShared && record->eyes[0] == record->eyes[1])
                continue;
            record = record->eyes[eye];
        }
        if (record->dirty)
        {
            // The GPU may still read the old contents, so a busy buffer is exchanged. The new one
            // holds none of them, which is why the whole shadow is uploaded even after a small
            // SetData.
            if (record->buffer->IsInFlight())
            {
                record->buffer->Release();
                record->buffer = DataBufferPoolGLES::Get().Acquire(record->size, kDataBufferUsageUniform, false);
            }
            record->buffer->Upload(0, record->size, record->shadow);
            record->dirty = false;
        }
        if (binding >= 0 && api != nullptr)
            api->BindUniformBuffer(binding, record->buffer->GetName());
    }
}

// The stamp on the own buffer of a bound entry is what makes UpdateAndBind choose another buffer
// for changed data while the GPU is busy with this one.
void ConstantBuffersGLES::MarkUsed()
{
    for (auto& entry : m_Entries)
        if (entry.second->binding >= 0)
            entry.second->buffer->MarkUsed();
}

// The buffers return to the pool, so it must still exist when this runs. Indexes handed out before
// become invalid.
void ConstantBuffersGLES::Clear()
{
    for (auto& entry : m_Entries)
    {
        Record* record = entry.second;
        delete[] record->shadow;
        record->buffer->Release();
        VELTO_DELETE(record, kMemGfxDevice);
    }
    m_Entries.clear();
}
