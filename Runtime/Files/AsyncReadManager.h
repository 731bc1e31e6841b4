#pragma once
// Reads byte ranges of files on a thread of its own ("AsyncReadManager"). Callers own their command
// records, queue them, and poll their status or block until they complete. The ten most recently
// used files stay open.
#include <atomic>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Threads/Semaphore.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadComplete = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2, // cannot open, short read, or cancelled
};

struct AsyncReadCommand
{
    core::string fileName;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    std::atomic<int32_t> status{ kAsyncReadComplete };
    std::atomic<int32_t> cancel{ 0 };
    void* userData = nullptr;
    bool waiting = false;
    Semaphore done; // signalled once when the command completes while a thread waits on it

    AsyncReadStatus GetStatus() const { return (AsyncReadStatus)status.load(std::memory_order_acquire); }
};

void CreateAsyncReadManager();
void DestroyAsyncReadManager();
void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWaitDone(AsyncReadCommand& command);
void AsyncReadSyncRequest(AsyncReadCommand& command);
void AsyncReadCloseFile(const core::string& path);

// The application's data folders.
core::string GetDataPath();
core::string GetStreamingAssetsPath();
core::string GetPersistentDataPath();
core::string GetTemporaryCachePath();

// A reference to bulk data that lives outside its serialized object.
struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& o) const
    {
        return m_Offset == o.m_Offset && m_Size == o.m_Size && m_Source == o.m_Source;
    }
    bool operator!=(const StreamedResource& o) const { return !(*this == o); }
    static const char* GetTypeString() { return "StreamedResource"; }

    // One transfer function serves every transfer kind: the source path as a string (its character
    // array aligned to 4), then the offset and the size as 64-bit values.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};
