#pragma once
// The streamed texture upload: textures whose pixels lie in a resource file queue a command; the
// manager reads the bytes on the asynchronous read thread into one shared ring buffer, converts or
// decrunches them on a job when the device cannot take them as stored, and uploads finished commands
// on the thread that runs its step, within a time budget per step. A command's version is its only
// completion signal.
#include <atomic>
#include <cstdint>

#include "Runtime/Graphics/Texture/AsyncUploadCommand.h"
#include "Runtime/Threads/Mutex.h"

class AtomicQueue;
class AtomicStack;
struct AsyncReadCommand;
class GfxDevice;
class Object;
struct AtomicNode;

// The bytes of the commands in flight. One producer (the thread of the manager's step) allocates;
// releases come in allocation order from the same thread.
class AsyncUploadRingBuffer
{
public:
    // capacity is rounded up to a power of two; the storage is 16-byte aligned under "GfxDevice".
    explicit AsyncUploadRingBuffer(uint32_t capacity);
    ~AsyncUploadRingBuffer();
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

    // n contiguous bytes, or null when they do not fit now.
    [[nodiscard]] uint8_t* Allocate(uint32_t n);
    // Gives back the oldest n allocated bytes.
    void Release(uint32_t n);

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadPosition() const { return m_Read.load(); }
    uint32_t GetWritePosition() const { return m_Write.load(); }
    uint8_t* GetStorage() const { return m_Storage; }

private:
    uint8_t* m_Storage = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_Wrapped{0};  // 1 while the writer has wrapped and is behind the reader
    std::atomic<uint32_t> m_EndMark{0};  // where the writer wrapped
};

class AsyncUploadManager
{
public:
    enum { kReadSlotCount = 32 };
    // Read slot states, kept in the slot's status word.
    enum : int32_t { kSlotDone = 0, kSlotPending = 1, kSlotFailed = 2, kSlotFree = 3 };

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // A command from the pool: a new one has version 1 and empty strings; a pooled one keeps its
    // version. Everything else is reset.
    AsyncUploadCommand* AllocateCommand();
    // Queues a filled command (any thread, lock-free); the pair is the texture's upload fence.
    AsyncUploadFence QueueUploadCommand(AsyncUploadCommand* command);
    static bool IsUploadDone(const AsyncUploadCommand* command, uint64_t version);
    // The fence a texture stored when it queued its upload; empty for anything else.
    static AsyncUploadFence GetTextureUploadFence(Object* object);
    // Blocks until the read at the read index has ended, when anything is queued.
    void WaitForCurrentRead();
    // One step: finish reads, upload ready commands while the time slice lasts (stopping after the
    // command of stopTextureID when it is not 0), size the ring buffer, issue reads. At a fixed frame
    // time the per-frame step (stopTextureID 0) waits for the reads issued before and uploads every
    // ready command.
    void ProcessUploads(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureID);
    // The texture of a queued command is going away: the command completes without an upload.
    static void CancelUpload(AsyncUploadCommand* command, uint64_t version);

    uint32_t GetBufferSize() const { return m_BufferSize; }
    uint32_t GetRequestedSize() const { return m_RequestedSize; }
    uint32_t GetIssuedCount() const { return m_IssuedCount; }
    uint32_t GetCompletedCount() const { return m_CompletedCount; }
    uint32_t GetQueuedCount() const { return m_QueuedCount.load(); }

private:
    // Moves finished reads to the ready queue in read order; waitForWork first waits for a pending
    // read and for the conversion job of each read.
    void CompleteReads(bool waitForWork);
    void IssueReads();
    [[nodiscard]] bool IssueRead(AtomicNode* entry, AsyncReadCommand* slot);
    void ResizeBuffer(int bufferSizeMB);
    void FreeSlot(AsyncReadCommand& slot);
    void ReturnCommand(AsyncUploadCommand* command);
    AtomicNode* TakeNode(AtomicStack* pool);

    uint32_t m_IssuedCount = 0;
    uint32_t m_CompletedCount = 0;
    std::atomic<uint32_t> m_QueuedCount{0};
    uint32_t m_BufferSize = 0;
    uint32_t m_RequestedSize = 0;
    uint32_t m_ReadIndex = 0;
    uint32_t m_WriteIndex = 0;
    AtomicQueue* m_Incoming = nullptr;
    AtomicQueue* m_Ready = nullptr;
    AtomicNode* m_Deferred = nullptr;
    Mutex m_Lock;
    AsyncReadCommand* m_Slots = nullptr;  // kReadSlotCount of them, used as a ring in issue order
    AsyncUploadRingBuffer* m_Buffer = nullptr;
    AtomicStack* m_IncomingNodes = nullptr;
    AtomicStack* m_ReadyNodes = nullptr;
    AtomicStack* m_Commands = nullptr;
};

// The one manager; null outside its lifetime (made by the texture layer's start, gone at its
// clean-up).
AsyncUploadManager* GetAsyncUploadManager();
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();

// The per-frame step: the device's upload step with the current quality level's time slice and
// buffer size.
void RunAsyncUploadStep();
// The device's default upload step and wait, with the manager.
void ProcessAsyncUploads(GfxDevice& device, int timeSliceMs, int bufferSizeMB, int stopTextureID);
void SyncAsyncUpload(GfxDevice& device, uint32_t textureID, void* command, uint64_t version, int bufferSizeMB);
// The current quality level's "asyncUploadBufferSize" (4 without quality settings).
int GetAsyncUploadBufferSizeSetting();
