#pragma once
// The OpenGL ES device's GPU data: pooled GL buffer objects by usage class (`DataBufferGLES`), the
// pool that recycles them once a frame fence shows the GPU is done with them
// (`DataBufferPoolGLES`), the device's buffers (`BufferGLES`) and its constant-buffer list
// (`ConstantBuffersGLES`).
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DataBufferPoolGLES;

// Usage classes: 0-2 static, dynamic and streamed vertex data, 3 GPU-written vertex data, 4-6 the
// same three for index data, 7 unused, 8 uniform data, 9 compute data, 10 counter staging.
enum { kDataBufferUsageClassCount = 11, kDataBufferUsageUniform = 8, kDataBufferUsageCompute = 9 };

// The GL usage hint and the buffer target index (0 element array, 1 array, 2 copy write) of a class.
uint32_t GetDataBufferUsageHintGLES(int usageClass);
int GetDataBufferTargetIndexGLES(int usageClass);

class DataBufferGLES
{
public:
    // A class above 10 is reported and uses GL_DYNAMIC_DRAW; with clear, zeroed storage exists at once.
    DataBufferGLES(DataBufferPoolGLES& pool, size_t size, int usageClass, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    // Back to the pool: in flight to its pending list, otherwise to the free list of its class.
    void Release();
    // Creates or re-specifies the GL storage with the data (may be null).
    void Allocate(size_t size, const void* data);
    void EnsureSize(size_t size);
    // Into fresh storage of exactly the buffer's size the data travels with glBufferData.
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t length, uint32_t access);
    void FlushMapped(size_t offset, size_t length);
    void Unmap();
    void CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t destinationOffset, size_t size);
    void MarkModified();
    void MarkUsed();
    // Used in a frame the GPU may not have finished.
    bool IsInFlight() const;

    uint32_t GetName() const { return m_Name; }
    size_t GetSize() const { return m_Size; }
    int GetUsageClass() const { return m_UsageClass; }
    uint32_t GetUsageHint() const { return m_UsageHint; }
    bool HasStorage() const { return m_HasStorage; }
    uint32_t GetUseFrame() const { return m_UseFrame; }
    uint32_t GetModifiedFrame() const { return m_ModifiedFrame; }

private:
    DataBufferPoolGLES* m_Pool;
    uint32_t m_Name = 0;
    size_t m_Size;
    int m_UsageClass;
    uint32_t m_UsageHint;
    bool m_HasStorage = false;
    bool m_ReadOnlyMapping = false;
    uint32_t m_StorageFrame = 0;
    uint32_t m_ModifiedFrame = 0;
    uint32_t m_UseFrame = 0;
};

class DataBufferPoolGLES
{
public:
    // Frames whose commands may still be queued for the GPU when the next frame starts, and how
    // long the end of a frame waits for the oldest beyond them.
    static constexpr size_t kMaxFramesInFlight = 2;
    static constexpr uint64_t kFrameWaitNanoseconds = 2000000000ull;

    // The process's pool, made on first use.
    static DataBufferPoolGLES& Get();
    // Empties and frees the process's pool (the device's destructor).
    static void Destroy();

    // The smallest free buffer of the class that fits within 1.5 times the size (at least the
    // smallest buffer size; class 9 only an exact fit), else a new one.
    DataBufferGLES* Acquire(size_t size, int usageClass, bool clearToZero);
    // Kept until the GPU finished the frames it was used in.
    void Release(DataBufferGLES* buffer);
    // Reads the frame fences, fences the frame, waits for the frames beyond the last
    // kMaxFramesInFlight, retires finished buffers and, every tenth frame, deletes buffers that
    // stayed free long enough (big ones sooner).
    void EndFrame();
    // Deletes every pending and free buffer.
    void Clear();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetFreeCount(int usageClass) const { return m_FreeBuffers[usageClass].size(); }
    size_t GetInFlightCount() const { return m_InFlight.size(); }

    DataBufferPoolGLES() = default;
    ~DataBufferPoolGLES();
    DataBufferPoolGLES(const DataBufferPoolGLES&) = delete;
    DataBufferPoolGLES& operator=(const DataBufferPoolGLES&) = delete;

private:
    void ToFree(DataBufferGLES* buffer);
    bool IsIdle(const DataBufferGLES& buffer) const;

    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    uint32_t m_CurrentFrame = 4;
    std::vector<DataBufferGLES*> m_InFlight;
    std::multimap<size_t, DataBufferGLES*> m_FreeBuffers[kDataBufferUsageClassCount];
    std::vector<Fence> m_Fences;
    uint32_t m_CompletedFrame = 0;
};

// What the compute and random-write code keeps per compute buffer.
struct ComputeBufferStateGLES
{
    int64_t writeStamp = 0;
    int32_t counterOffset = -1;
    int32_t counterOffsetHigh = 0;
    int32_t counterSlot = -1;
    int64_t counterStamp = 0;
    TextureID viewTextureID;
};

// A vertex, index or compute buffer of the device.
class BufferGLES : public GfxBuffer
{
public:
    BufferGLES(const GfxBufferDesc& desc, const void* initialData);
    ~BufferGLES() override;
    BufferGLES(const BufferGLES&) = delete;
    BufferGLES& operator=(const BufferGLES&) = delete;

    // Target flags: bit 0 vertex, bit 1 index, bits 2 to 6 compute kinds (4 and 5 carry a counter).
    // Usage modes: 0 static, 1 dynamic, 2 stream, 3 GPU-written.
    static int UsageClassOf(int targetFlags, int usageMode);

    // Keeps the slot's buffer when it is large enough and not in flight, else swaps it for a pooled one.
    void AcquireDataBuffer(DataBufferGLES*& slot, size_t size, int usageClass);

    // The whole contents replaced (into a fresh GL buffer when the GPU may still read this one).
    void Update(const void* data);
    // A write of size bytes at offset (0: to the end): mapped where the context maps ranges (usage
    // modes 1 and 2), else into a CPU copy uploaded by EndWrite. Null when nothing can be written.
    void* BeginWrite(size_t offset, size_t size);
    void EndWrite(size_t bytesWritten);

    DataBufferGLES* GetDataBuffer() const { return m_Data; }
    DataBufferGLES* GetCounterBuffer() const { return m_Counter; }
    int GetUsageClass() const { return m_UsageClass; }
    ComputeBufferStateGLES* GetComputeState() const { return m_Compute; }

private:
    DataBufferGLES* m_Data = nullptr;
    DataBufferGLES* m_Counter = nullptr;
    int m_UsageClass = 0;
    ComputeBufferStateGLES* m_Compute = nullptr;
    std::vector<uint8_t> m_Staging;
    size_t m_WriteOffset = 0;
    bool m_WriteMapped = false;
};

// The compute buffer of an id (the random-write and indirect-argument code looks buffers up by id).
BufferGLES* FindComputeBufferGLES(ComputeBufferID id);

// The device's constant buffers, keyed by property name id (low half) and size (high half), each
// with a CPU shadow copy that reaches GL only when it changed.
class ConstantBuffersGLES
{
public:
    struct Record
    {
        Record* eyes[2] = {nullptr, nullptr};
        uint8_t* shadow = nullptr;
        uint32_t size = 0;
        DataBufferGLES* buffer = nullptr;
        int16_t binding = -1;
        bool dirty = true;
    };

    static uint64_t MakeKey(int nameID, uint32_t size) { return (uint32_t)nameID | ((uint64_t)size << 32); }

    ~ConstantBuffersGLES() { Clear(); }
    int FindOrCreate(uint64_t key, const void* initialData, uint32_t size);
    int Find(uint64_t key) const;
    void SetBinding(int index, int bindingPoint);
    void MoveBinding(int fromIndex, int toIndex);
    void ResetBindings();
    // Writes only inside the record: a write reaching past its size is cut (reported once).
    void SetData(int index, uint32_t offset, const void* data, uint32_t size);
    void LinkStereo(int leftNameID, int rightNameID, int combinedNameID, uint32_t size);
    // Eye 0 or 1 uses the eye records where linked; 2 none. Dirty records are uploaded (into a
    // fresh GL buffer when theirs is in flight) and bound entries bound.
    void UpdateAndBind(int eye, bool skipShared);
    void MarkUsed();
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    const Record& GetRecord(int index) const { return *m_Entries[index].second; }

private:
    std::vector<std::pair<uint64_t, Record*>> m_Entries;
    bool m_ReportedOverrun = false;
};
