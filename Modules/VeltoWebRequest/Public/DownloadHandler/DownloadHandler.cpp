#include "Modules/VeltoWebRequest/Public/DownloadHandler/DownloadHandler.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Runtime/Memory/MemoryMacros.h"

namespace
{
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
    size_t size = m_Data.size();
    // Appending grows the capacity to the larger of twice the old one and what is needed.
    m_Data.resize_uninitialized(size + length, true);
    if (m_Data.size() != size + length)
        return 0;
    if (length != 0)
        memcpy(m_Data.data() + size, data, length);
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    Mutex::AutoLock lock(m_DataMutex);
    (void)m_Data.reserve(size_t(length));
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
    return BufferProgress(IsDone(), m_Data.size(), m_Data.capacity());
}

void DownloadHandlerBuffer::CopyData(dynamic_array<uint8_t>& out)
{
    Mutex::AutoLock lock(m_DataMutex);
    out.assign(m_Data.begin(), m_Data.end());
}
