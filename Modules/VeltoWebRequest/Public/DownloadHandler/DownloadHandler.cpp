#include "Modules/VeltoWebRequest/Public/DownloadHandler/DownloadHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // The most a declared length reserves before the bytes arrive. Past it the buffer grows with
    // the data, doubling but never past the declared length, so a short answer that claims
    // gigabytes costs no more than this, and an honest one ends in a buffer of exactly its length.
    const uint64_t kMaxReservedFromLength = 16u * 1024 * 1024;

    double NowSeconds()
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
}

DownloadHandler::DownloadHandler() : m_HeadersReceived(false), m_Done(false), m_RefCount(1), m_BytesReceived(0), m_StartTime(0) {}

DownloadHandler::~DownloadHandler() = default;

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemWebRequest);
}

uint32_t DownloadHandler::OnStart()
{
    m_StartTime = NowSeconds();
    return 0;
}

double DownloadHandler::GetRemainingTime()
{
    double received = double(GetBytesReceived());
    double size = double(GetDataSize());
    double left = std::max(0.0, size - received);
    double elapsed = std::max(NowSeconds() - m_StartTime, 0.1);
    double rate = received / elapsed;
    return rate > 0 ? left / rate : 0.0;
}

void DownloadHandler::SetContentType(const core::string& type)
{
    Mutex::AutoLock lock(m_ContentTypeMutex);
    m_ContentType = type;
}

core::string DownloadHandler::GetContentType()
{
    Mutex::AutoLock lock(m_ContentTypeMutex);
    return m_ContentType;
}

float BufferProgress(bool done, uint64_t size, uint64_t capacity)
{
    if (done)
        return 1.0f;
    if (capacity == 0)
        return 0.0f;
    return std::min(float(double(size) / double(capacity)), 1.0f);
}

DownloadHandlerBuffer::DownloadHandlerBuffer() : m_Data(kMemWebRequest), m_MoreData(kMemWebRequest) {}

bool DownloadHandlerBuffer::AddChunk(uint64_t capacity)
{
    if (capacity > SIZE_MAX)
        return false;
    if (m_Capacity == 0)
    {
        if (!m_Data.reserve(size_t(capacity)))
            return false;
        m_Capacity = m_Data.capacity();
        return true;
    }
    dynamic_array<uint8_t> chunk(kMemWebRequest);
    if (!chunk.reserve(size_t(capacity)))
        return false;
    m_Capacity += chunk.capacity();
    m_MoreData.push_back(std::move(chunk));
    return true;
}

uint32_t DownloadHandlerBuffer::ReceiveData(const void* data, uint32_t length)
{
    Mutex::AutoLock lock(m_DataMutex);
    const uint64_t needed = m_Size + length;
    if (needed > m_Capacity)
    {
        // The capacity grows to the larger of twice the old one and what is needed, but not past a
        // declared length that still holds the data; the new room is a chunk of its own.
        uint64_t target = std::max<uint64_t>(needed, m_Capacity * 2);
        if (m_DeclaredLength >= needed)
            target = std::min(target, m_DeclaredLength);
        if (!AddChunk(target - m_Capacity) && !AddChunk(needed - m_Capacity))
            return 0;
    }
    const uint8_t* from = static_cast<const uint8_t*>(data);
    size_t left = length;
    while (left != 0)
    {
        dynamic_array<uint8_t>& chunk = m_Filling == 0 ? m_Data : m_MoreData[m_Filling - 1];
        const size_t at = chunk.size();
        const size_t count = std::min(left, chunk.capacity() - at);
        if (count != 0)
        {
            chunk.resize_uninitialized(at + count);
            memcpy(chunk.data() + at, from, count);
            from += count;
            left -= count;
        }
        if (left != 0)
            ++m_Filling;  // this chunk is full; the capacity guarantees a next one
    }
    m_Size = needed;
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    Mutex::AutoLock lock(m_DataMutex);
    m_DeclaredLength = length;
    // A failed reservation is no error: the data still grows the buffer as it arrives. Once the data
    // has spread over chunks the first one keeps its size.
    if (m_MoreData.empty() && m_Data.reserve(size_t(std::min(length, kMaxReservedFromLength))))
        m_Capacity = m_Data.capacity();
}

bool DownloadHandlerBuffer::JoinData()
{
    if (m_MoreData.empty())
        return true;
    // Into a block of the whole capacity, so the capacity (and the progress) stays what it was.
    dynamic_array<uint8_t> joined(kMemWebRequest);
    if (!joined.reserve(size_t(m_Capacity)))
        return false;
    joined.resize_uninitialized(size_t(m_Size));
    CopyChunksTo(joined.data());
    m_Data.swap(joined);
    m_MoreData.clear_dealloc();
    m_Filling = 0;
    m_Capacity = m_Data.capacity();
    return true;
}

const uint8_t* DownloadHandlerBuffer::GetData()
{
    Mutex::AutoLock lock(m_DataMutex);
    return JoinData() ? m_Data.data() : nullptr;
}

uint64_t DownloadHandlerBuffer::GetCapacity()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Capacity;
}

uint64_t DownloadHandlerBuffer::GetDataSize()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Size;
}

float DownloadHandlerBuffer::GetProgress()
{
    Mutex::AutoLock lock(m_DataMutex);
    // Against the declared length while the buffer holds less than it.
    return BufferProgress(IsDone(), m_Size, std::max<uint64_t>(m_Capacity, m_DeclaredLength));
}

void DownloadHandlerBuffer::CopyData(dynamic_array<uint8_t>& out)
{
    Mutex::AutoLock lock(m_DataMutex);
    out.clear();
    out.resize_uninitialized(size_t(m_Size));
    if (out.size() != m_Size)
    {
        out.clear();
        return;
    }
    CopyChunksTo(out.data());
}

void DownloadHandlerBuffer::CopyChunksTo(uint8_t* to) const
{
    if (m_Data.size() != 0)
        memcpy(to, m_Data.data(), m_Data.size());
    to += m_Data.size();
    for (const dynamic_array<uint8_t>& chunk : m_MoreData)
    {
        if (chunk.size() != 0)
            memcpy(to, chunk.data(), chunk.size());
        to += chunk.size();
    }
}
