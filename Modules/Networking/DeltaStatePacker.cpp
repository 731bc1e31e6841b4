#include "Modules/Networking/DeltaStatePacker.h"

#include <cmath>
#include <cstring>

#include "Modules/Networking/NetworkViewIDStream.h"
#include "Platform/PeerTransport/BitStream.h"

namespace
{
    // A view id in a state buffer: levelPrefix, id and type, 4 bytes each.
    constexpr int32_t kPackerViewIDBytes = 12;

    void PackerViewIDToBytes(const NetworkViewID& viewID, uint8_t out[kPackerViewIDBytes])
    {
        std::memcpy(out, &viewID.levelPrefix, 4);
        std::memcpy(out + 4, &viewID.id, 4);
        std::memcpy(out + 8, &viewID.type, 4);
    }

    NetworkViewID PackerViewIDFromBytes(const uint8_t in[kPackerViewIDBytes])
    {
        NetworkViewID viewID;
        std::memcpy(&viewID.levelPrefix, in, 4);
        std::memcpy(&viewID.id, in + 4, 4);
        std::memcpy(&viewID.type, in + 8, 4);
        return viewID;
    }
}

StatePacker::StatePacker(peernet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousState, int32_t previousSize,
                         bool reading)
    : m_Stream(stream), m_PreviousState(previousState), m_PreviousSize(previousState != nullptr && previousSize > 0 ? previousSize : 0),
      m_NewState(newState), m_Reading(reading)
{
}

void StatePacker::ReadPrevious(void* out, int32_t size)
{
    // Bytes past the end of the previous state read as zero; the position moves on regardless, so
    // the values after a short state keep their places.
    uint8_t* bytes = static_cast<uint8_t*>(out);
    std::memset(bytes, 0, size_t(size));
    if (m_PreviousPosition >= 0 && m_PreviousPosition < m_PreviousSize)
    {
        const int32_t available = m_PreviousSize - m_PreviousPosition;
        std::memcpy(bytes, m_PreviousState + m_PreviousPosition, size_t(available < size ? available : size));
    }
    m_PreviousPosition += size;
}

void StatePacker::AppendNew(const void* bytes, int32_t size)
{
    if (m_NewState == nullptr)
        return;
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    m_NewState->insert(m_NewState->end(), begin, begin + size);
    m_NewPosition += size;
}

// The marker-bit scheme of int, byte, float and view id values.
template <class T, class Equal, class WriteWire, class ReadWire>
void StatePacker::SerializeDelta(T& value, Equal equal, WriteWire writeWire, ReadWire readWire)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            T read = value;
            if (readWire(read))
                value = read;
            else
                m_Ok = false;
        }
        else
        {
            writeWire(value);
            m_Changed = true;
        }
        return;
    }

    T previous;
    ReadPrevious(&previous, int32_t(sizeof(T)));
    if (!m_Reading)
    {
        if (equal(value, previous))
        {
            // The previous value, not the new one, stays the base: a value drifting by less than the
            // tolerance per tick is still sent once the drift adds up.
            m_Stream.Write0();
            AppendNew(&previous, int32_t(sizeof(T)));
        }
        else
        {
            m_Stream.Write1();
            writeWire(value);
            AppendNew(&value, int32_t(sizeof(T)));
            m_Changed = true;
        }
        return;
    }

    bool differs = false;
    if (!m_Stream.Read(differs))
    {
        m_Ok = false;
        value = previous;
    }
    else if (differs)
    {
        T read = previous;
        if (readWire(read))
            value = read;
        else
        {
            m_Ok = false;
            value = previous;
        }
    }
    else
        value = previous;
    AppendNew(&value, int32_t(sizeof(T)));
}

void StatePacker::SerializeBool(bool& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            bool read = value;
            if (m_Stream.Read(read))
                value = read;
            else
                m_Ok = false;
        }
        else
        {
            m_Stream.Write(value);
            m_Changed = true;
        }
        return;
    }

    // A bool costs its one bit in delta mode too: a marker would not make it cheaper.
    uint8_t previous = 0;
    ReadPrevious(&previous, 1);
    if (!m_Reading)
    {
        m_Stream.Write(value);
        if (value != (previous != 0))
            m_Changed = true;
    }
    else
    {
        bool read = false;
        if (m_Stream.Read(read))
            value = read;
        else
        {
            m_Ok = false;
            value = previous != 0;
        }
    }
    const uint8_t stored = value ? 1 : 0;
    AppendNew(&stored, 1);
}

void StatePacker::SerializeByte(uint8_t& value)
{
    SerializeDelta(
        value, [](uint8_t a, uint8_t b) { return a == b; }, [this](uint8_t v) { m_Stream.Write(v); },
        [this](uint8_t& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeInt(int32_t& value)
{
    SerializeDelta(
        value, [](int32_t a, int32_t b) { return a == b; }, [this](int32_t v) { m_Stream.Write(v); },
        [this](int32_t& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeFloat(float& value, float tolerance)
{
    SerializeDelta(
        value, [tolerance](float a, float b) { return std::fabs(a - b) <= tolerance; }, [this](float v) { m_Stream.Write(v); },
        [this](float& v) { return m_Stream.Read(v); });
}

void StatePacker::SerializeVector3(Vector3f& value, float tolerance)
{
    SerializeFloat(value.x, tolerance);
    SerializeFloat(value.y, tolerance);
    SerializeFloat(value.z, tolerance);
}

void StatePacker::SerializeQuaternion(Quaternionf& value, float tolerance)
{
    SerializeFloat(value.x, tolerance);
    SerializeFloat(value.y, tolerance);
    SerializeFloat(value.z, tolerance);
    SerializeFloat(value.w, tolerance);
}

void StatePacker::SerializeViewID(NetworkViewID& value)
{
    // The state buffer holds the id's three fields; the wire its compressed form.
    struct Bytes
    {
        uint8_t b[kPackerViewIDBytes];
    };
    Bytes bytes;
    PackerViewIDToBytes(value, bytes.b);
    SerializeDelta(
        bytes, [](const Bytes& a, const Bytes& b) { return std::memcmp(a.b, b.b, kPackerViewIDBytes) == 0; },
        [this](const Bytes& v) { WriteCompressedViewID(m_Stream, PackerViewIDFromBytes(v.b)); },
        [this](Bytes& v) {
            NetworkViewID read;
            if (!ReadCompressedViewID(m_Stream, read))
                return false;
            PackerViewIDToBytes(read, v.b);
            return true;
        });
    value = PackerViewIDFromBytes(bytes.b);
}

void StatePacker::SerializeBytes(uint8_t* buffer, int32_t length)
{
    if (length < 0 || (buffer == nullptr && length > 0))
    {
        m_Ok = false;
        return;
    }
    if (m_NewState == nullptr)
    {
        if (m_Reading)
            m_Ok &= m_Stream.Read(buffer, unsigned(length));
        else
        {
            m_Stream.Write(buffer, unsigned(length));
            m_Changed = true;
        }
        return;
    }

    // The previous range: its 32-bit length and that many bytes (missing bytes are zeros). It is the
    // same range only when both length and bytes agree.
    int32_t previousLength = 0;
    ReadPrevious(&previousLength, 4);
    const int32_t previousStart = m_PreviousPosition;
    const bool sameLength = previousLength == length;
    std::vector<uint8_t> previous(size_t(length), 0);
    if (sameLength)
        ReadPrevious(previous.data(), length);
    else if (previousLength > 0 && previousLength <= m_PreviousSize)
        m_PreviousPosition = previousStart + previousLength;

    const int32_t stored = length;
    if (!m_Reading)
    {
        if (sameLength && (length == 0 || std::memcmp(previous.data(), buffer, size_t(length)) == 0))
            m_Stream.Write0();
        else
        {
            m_Stream.Write1();
            m_Stream.Write(buffer, unsigned(length));
            m_Changed = true;
        }
        AppendNew(&stored, 4);
        AppendNew(buffer, length);
        return;
    }

    bool differs = false;
    if (!m_Stream.Read(differs))
    {
        m_Ok = false;
        if (length > 0)
            std::memcpy(buffer, previous.data(), size_t(length));
    }
    else if (differs)
    {
        if (!m_Stream.Read(buffer, unsigned(length)))
        {
            m_Ok = false;
            if (length > 0)
                std::memcpy(buffer, previous.data(), size_t(length));
        }
    }
    else if (length > 0)
        std::memcpy(buffer, previous.data(), size_t(length));
    AppendNew(&stored, 4);
    AppendNew(buffer, length);
}
