/*
 * Handles the release of reference-counted upload bodies and the in-memory body: a copied byte
 * array read through one atomic position. ReadData moves that position itself, while GetNextChunk
 * leaves it for the caller to move with Advance.
 */
#include "Modules/VeltoWebRequest/Public/UploadHandler/UploadHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Memory/MemoryMacros.h"

UploadHandler::UploadHandler() : m_RefCount(1) {}
UploadHandler::~UploadHandler() = default;

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELTO_DELETE(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* data, size_t size) : m_Data(kMemWebRequest), m_Position(0)
{
    if (data != nullptr && size != 0)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Data.assign(bytes, bytes + size);
    }
}

uint32_t UploadHandlerRaw::ReadData(void* destination, uint32_t size, uint32_t count)
{
    if (m_Data.empty())
        return kNoData;
    uint64_t position = GetPosition();
    if (position >= m_Data.size())
        return 0;
    // The product is taken in 64 bits so that large arguments do not wrap. With 10 bytes held and
    // the position at 8, a request for 4 x 1 copies 2.
    uint64_t n = std::min<uint64_t>(uint64_t(size) * count, m_Data.size() - position);
    memcpy(destination, m_Data.data() + position, size_t(n));
    Advance(n);
    return uint32_t(n);
}

const uint8_t* UploadHandlerRaw::GetNextChunk(uint32_t* length)
{
    uint64_t left = GetRemaining();
    if (left == 0)
    {
        *length = 0;
        return nullptr;
    }
    *length = uint32_t(std::min<uint64_t>(left, *length));
    return m_Data.data() + GetPosition();
}

uint64_t UploadHandlerRaw::GetRemaining() const
{
    uint64_t position = GetPosition();
    return position >= m_Data.size() ? 0 : m_Data.size() - position;
}

float UploadHandlerRaw::GetProgress() const
{
    // An empty body counts as fully sent, which also avoids dividing by zero.
    if (m_Data.empty())
        return 1.0f;
    return std::min(float(double(GetPosition()) / double(m_Data.size())), 1.0f);
}
