#include "Modules/VeltoWebRequest/Public/DownloadHandler/DownloadHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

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

DownloadHandlerBuffer::DownloadHandlerBuffer() : m_Data(kMemWebRequest) {}

uint32_t DownloadHandlerBuffer::ReceiveData(const void* data, uint32_t length)
{
    Mutex::AutoLock lock(m_DataMutex);
    const size_t size = m_Data.size();
    const size_t needed = size + length;
    if (needed > m_Data.capacity())
    {
        // Appending grows the capacity to the larger of twice the old one and what is needed, but
        // not past a declared length that still holds the data.
        uint64_t target = std::max<uint64_t>(needed, uint64_t(m_Data.capacity()) * 2);
        if (m_DeclaredLength >= needed)
            target = std::min(target, m_DeclaredLength);
        target = std::min<uint64_t>(target, SIZE_MAX);
        if (!m_Data.reserve(size_t(target)) && !m_Data.reserve(needed))
            return 0;
    }
    m_Data.resize_uninitialized(needed);
    if (length != 0)
        memcpy(m_Data.data() + size, data, length);
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    Mutex::AutoLock lock(m_DataMutex);
    m_DeclaredLength = length;
    // A failed reservation is no error: the data still grows the buffer as it arrives.
    (void)m_Data.reserve(size_t(std::min(length, kMaxReservedFromLength)));
}

const uint8_t* DownloadHandlerBuffer::GetData()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Data.data();
}

uint64_t DownloadHandlerBuffer::GetCapacity()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Data.capacity();
}

uint64_t DownloadHandlerBuffer::GetDataSize()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_Data.size();
}

float DownloadHandlerBuffer::GetProgress()
{
    Mutex::AutoLock lock(m_DataMutex);
    // Against the declared length while the buffer holds less than it.
    return BufferProgress(IsDone(), m_Data.size(), std::max<uint64_t>(m_Data.capacity(), m_DeclaredLength));
}

void DownloadHandlerBuffer::CopyData(dynamic_array<uint8_t>& out)
{
    Mutex::AutoLock lock(m_DataMutex);
    out.assign(m_Data.begin(), m_Data.end());
}
