#pragma once
// The receiving end of a web request. Transports call ReceiveContentLength and ReceiveData from
// their own threads while bytes arrive; the request's finish step completes the handler on a worker
// (ProcessReceivedData) and, when the handler asks for it, on the main thread (CompleteContent).
// Handlers are reference counted: the creator holds one reference, a request holding the handler
// another.
#include <atomic>
#include <cstdint>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class DownloadHandler
{
public:
    DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual void OnReleaseScriptingObject() {}
    virtual void OnAttachScriptingObject() {}
    // The count of bytes taken; fewer than offered stops the transfer.
    virtual uint32_t ReceiveData(const void* data, uint32_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    virtual void ProcessReceivedData() {}
    virtual void CompleteContent() = 0;
    virtual bool NeedsMainThreadCompletion() const { return false; }
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetCapacity() = 0;
    virtual uint64_t GetDataSize() = 0;
    virtual float GetProgress() = 0;
    virtual uint32_t OnStart();
    virtual void OnAbort() {}
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual uint32_t GetCompletionError() { return 0; }
    virtual bool IsBusy() { return false; }
    virtual double GetRemainingTime();

    void SetHeadersReceived() { m_HeadersReceived.store(true, std::memory_order_release); }
    bool HasHeadersReceived() const { return m_HeadersReceived.load(std::memory_order_acquire); }
    void SetContentType(const core::string& type);
    core::string GetContentType();
    uint64_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_relaxed); }

    // Only through Release (VELTO_DELETE needs it public).
    virtual ~DownloadHandler();

protected:
    void SetDone() { m_Done.store(true, std::memory_order_release); }
    void AddBytesReceived(uint64_t count) { m_BytesReceived.fetch_add(count, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_HeadersReceived;
    std::atomic<bool> m_Done;
    std::atomic<int> m_RefCount;
    std::atomic<uint64_t> m_BytesReceived;
    double m_StartTime;
    Mutex m_ContentTypeMutex;
    core::string m_ContentType;
};

// Keeps the whole body in memory. The bytes and their counts are read under the lock that
// ReceiveData takes, so a reader during the transfer sees a prefix of the body.
//
// The body is kept in chunks filled in order: m_Data first, then each of m_MoreData. Growing adds a
// chunk instead of moving what arrived into a larger block, so a long body is copied once, from the
// transport into its chunk. The chunks' capacities add up to what one growing array would have (the
// capacity the progress is measured against); GetData joins them into m_Data when there is more than
// one, and CopyData copies them out as they are.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    DownloadHandlerBuffer();

    uint32_t ReceiveData(const void* data, uint32_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override { SetDone(); }
    // The body in one block (joining the chunks first); null when it is empty or the joined block
    // could not be allocated.
    const uint8_t* GetData() override;
    uint64_t GetCapacity() override;
    uint64_t GetDataSize() override;
    float GetProgress() override;

    // A copy of what has arrived so far.
    void CopyData(dynamic_array<uint8_t>& out);

    ~DownloadHandlerBuffer() override = default;

protected:
    // With m_DataMutex held: joins the chunks into m_Data; false when that block could not be
    // allocated (the chunks are then left as they are).
    bool JoinData();

    Mutex m_DataMutex;
    dynamic_array<uint8_t> m_Data;                      // the first chunk; the whole body once joined
    dynamic_array<dynamic_array<uint8_t>> m_MoreData;   // the chunks after it, in order
    uint64_t m_Size = 0;                                // bytes in all chunks
    uint64_t m_Capacity = 0;                            // the chunks' capacities added up
    size_t m_Filling = 0;                               // the chunk being filled (0 is m_Data)
    uint64_t m_DeclaredLength = 0;  // the response's length, 0 when it gave none

private:
    bool AddChunk(uint64_t capacity);
    // With m_DataMutex held: the chunks' bytes one after another from `to` (m_Size of them).
    void CopyChunksTo(uint8_t* to) const;
};

// The buffer handler's progress rule: 1 when done, 0 without capacity, else size / capacity (the
// buffer handler passes the larger of its capacity and the declared length).
[[nodiscard]] float BufferProgress(bool done, uint64_t size, uint64_t capacity);
