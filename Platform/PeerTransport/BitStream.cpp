// The bit stream: high bit first within each byte, big-endian multi-byte values.
#include "Platform/PeerTransport/BitStream.h"

#include <algorithm>
#include <utility>

namespace peernet
{
    BitStream::BitStream(const unsigned char* data, unsigned lengthInBytes, bool copyData)
    {
        // Null data or a length of zero stores nothing, whatever the other arguments say.
        if (data == nullptr || lengthInBytes == 0)
            return;
        // Without a copy the stream only borrows the caller's bytes. They must stay valid until
        // the first write, which copies them, or until the stream is reset or assigned to.
        if (copyData)
            m_Bytes.assign(data, data + lengthInBytes);
        else
            m_External = data;
        // The given bytes count as already written: 4 bytes put the write position at bit 32, so
        // they can be read at once and further writes are appended after them.
        m_WriteOffset = lengthInBytes * 8u;
    }

    // The copy always owns its bytes, even when the other stream borrows its own. It also takes
    // over the read position, so reading goes on where the other stream stands.
    BitStream::BitStream(const BitStream& other) : m_WriteOffset(other.m_WriteOffset), m_ReadOffset(other.m_ReadOffset)
    {
        const unsigned char* bytes = other.GetData();
        m_Bytes.assign(bytes, bytes + other.GetNumberOfBytesUsed());
    }

    BitStream& BitStream::operator=(const BitStream& other)
    {
        if (this != &other)
        {
            const unsigned char* bytes = other.GetData();
            // Copied before anything here changes: the other stream may be borrowing this one's
            // bytes, and a failed allocation leaves this stream as it was.
            std::vector<unsigned char> copy(bytes, bytes + other.GetNumberOfBytesUsed());
            m_Bytes = std::move(copy);
            m_External = nullptr;
            m_WriteOffset = other.m_WriteOffset;
            m_ReadOffset = other.m_ReadOffset;
        }
        return *this;
    }

    BitStream::BitStream(BitStream&& other) noexcept
        : m_Bytes(std::move(other.m_Bytes)), m_External(other.m_External), m_WriteOffset(other.m_WriteOffset), m_ReadOffset(other.m_ReadOffset)
    {
        // A borrowed pointer moves along with the rest, so the caller's bytes must now outlive the
        // new stream. The source ends up empty, with both positions at zero, and can be written to
        // again.
        other.m_External = nullptr;
        other.m_WriteOffset = other.m_ReadOffset = 0;
        other.m_Bytes.clear();
    }

    BitStream& BitStream::operator=(BitStream&& other) noexcept
    {
        if (this != &other)
        {
            m_Bytes = std::move(other.m_Bytes);
            m_External = other.m_External;
            m_WriteOffset = other.m_WriteOffset;
            m_ReadOffset = other.m_ReadOffset;
            other.m_External = nullptr;
            other.m_WriteOffset = other.m_ReadOffset = 0;
            other.m_Bytes.clear();
        }
        return *this;
    }

    void BitStream::Reset()
    {
        // Borrowed bytes are let go, not freed, since the stream does not own them.
        m_External = nullptr;
        m_Bytes.clear();
        m_WriteOffset = m_ReadOffset = 0;
    }

    // Has to come before every change to m_Bytes. It may move the storage, so a pointer into the
    // bytes must be taken after it.
    void BitStream::PrepareWrite(unsigned numberOfBits)
    {
        if (m_External != nullptr)
        {
            // The caller's bytes become our own before the first change.
            m_Bytes.assign(m_External, m_External + GetNumberOfBytesUsed());
            m_External = nullptr;
        }
        // Rounds up to whole bytes: 13 bits used and 1 more give (14 + 7) / 8 = 2.
        const size_t needed = (size_t(m_WriteOffset) + numberOfBits + 7u) / 8u;
        // At least doubles, so that many small writes do not each reallocate: 4 bytes with 5
        // needed become 8. The vector may thus be longer than the stream, whose length is
        // m_WriteOffset alone.
        if (m_Bytes.size() < needed)
            m_Bytes.resize(std::max(needed, m_Bytes.size() * 2), 0);
    }

    void BitStream::WriteBit(bool bit)
    {
        PrepareWrite(1);
        unsigned char& byte = m_Bytes[m_WriteOffset >> 3];
        // A byte begun anew drops what an earlier, rewound write left in it.
        if ((m_WriteOffset & 7u) == 0)
            byte = 0;
        // Bit 10 lies in byte 1 at place 2 from the top, which gives the mask 0x20.
        const unsigned char mask = static_cast<unsigned char>(0x80u >> (m_WriteOffset & 7u));
        if (bit)
            byte = static_cast<unsigned char>(byte | mask);
        else
            byte = static_cast<unsigned char>(byte & ~mask);
        ++m_WriteOffset;
    }

    bool BitStream::ReadBit(bool& bit)
    {
        // At the end of the written bits the read fails, and neither the caller's value nor the
        // position changes.
        if (m_ReadOffset >= m_WriteOffset)
            return false;
        bit = (GetData()[m_ReadOffset >> 3] & (0x80u >> (m_ReadOffset & 7u))) != 0;
        ++m_ReadOffset;
        return true;
    }

    void BitStream::WriteAlignedOrNot(const unsigned char* bytes, unsigned count)
    {
        if (count == 0)
            return;
        PrepareWrite(count * 8u);
        const unsigned shift = m_WriteOffset & 7u;
        unsigned char* out = m_Bytes.data() + (m_WriteOffset >> 3);
        if (shift == 0)
            std::memcpy(out, bytes, count);
        else
        {
            // Each byte straddles two stream bytes: keep the written high bits of the first.
            out[0] = static_cast<unsigned char>(out[0] & (0xFFu << (8u - shift)));
            // With a shift of 3, the byte 0xFF adds 0x1F to the first stream byte and sets the
            // next to 0xE0. That second step assigns instead of combining, which clears the low
            // bits the next round fills. PrepareWrite has rounded up, so the last out[i + 1]
            // exists.
            for (unsigned i = 0; i < count; ++i)
            {
                out[i] = static_cast<unsigned char>(out[i] | (bytes[i] >> shift));
                out[i + 1] = static_cast<unsigned char>(bytes[i] << (8u - shift));
            }
        }
        m_WriteOffset += count * 8u;
    }

    void BitStream::WriteBigEndian(uint64_t value, unsigned bytes)
    {
        // Room for 8 bytes, the most a caller may ask for. 0x1234 in 2 bytes is stored as 0x12,
        // 0x34 on any machine.
        unsigned char buffer[8];
        for (unsigned i = 0; i < bytes; ++i)
            buffer[i] = static_cast<unsigned char>(value >> (8u * (bytes - 1u - i)));
        WriteAlignedOrNot(buffer, bytes);
    }

    bool BitStream::ReadBigEndian(uint64_t& value, unsigned bytes)
    {
        unsigned char buffer[8];
        if (!Read(buffer, bytes))
            return false;
        uint64_t result = 0;
        for (unsigned i = 0; i < bytes; ++i)
            result = (result << 8) | buffer[i];
        // Assigned only after a complete read, so a failure leaves the caller's value alone.
        value = result;
        return true;
    }

    void BitStream::Write(const SystemAddress& address)
    {
        // The address's network-order bytes as one big-endian number, complemented.
        const unsigned char* octets = reinterpret_cast<const unsigned char*>(&address.binaryAddress);
        const uint32_t hostOrder = (uint32_t(octets[0]) << 24) | (uint32_t(octets[1]) << 16) | (uint32_t(octets[2]) << 8) | uint32_t(octets[3]);
        Write(uint32_t(~hostOrder));
        Write(address.port);
    }

    bool BitStream::Read(SystemAddress& address)
    {
        // 32 bits of address and 16 of port. Checking both at once means a short stream loses no
        // bits and leaves the address unchanged, and the two reads below cannot run short.
        if (GetNumberOfUnreadBits() < 48)
            return false;
        uint32_t complemented = 0;
        uint16_t port = 0;
        (void)Read(complemented);
        (void)Read(port);
        const uint32_t hostOrder = ~complemented;
        unsigned char octets[4] = {static_cast<unsigned char>(hostOrder >> 24), static_cast<unsigned char>(hostOrder >> 16), static_cast<unsigned char>(hostOrder >> 8), static_cast<unsigned char>(hostOrder)};
        std::memcpy(&address.binaryAddress, octets, 4);
        address.port = port;
        return true;
    }

    void BitStream::Write(const void* input, unsigned numberOfBytes)
    {
        if (input != nullptr)
            WriteAlignedOrNot(static_cast<const unsigned char*>(input), numberOfBytes);
    }

    bool BitStream::Read(void* output, unsigned numberOfBytes)
    {
        if (numberOfBytes == 0)
            return true;
        // Nothing is read in part: on failure the position stays where it was.
        if (output == nullptr || GetNumberOfUnreadBits() < numberOfBytes * 8u)
            return false;
        unsigned char* out = static_cast<unsigned char*>(output);
        const unsigned char* in = GetData() + (m_ReadOffset >> 3);
        const unsigned shift = m_ReadOffset & 7u;
        if (shift == 0)
            std::memcpy(out, in, numberOfBytes);
        else
        {
            // The reverse of the unaligned write: with a shift of 3, 0x1F and 0xE0 give 0xF8 |
            // 0x07 = 0xFF. The bits still to be read reach into in[i + 1], so that byte belongs to
            // the stream.
            for (unsigned i = 0; i < numberOfBytes; ++i)
            {
                // Unaligned, each byte takes the low bits of one stream byte and the high bits of the next.
                out[i] = static_cast<unsigned char>((in[i] << shift) | (in[i + 1] >> (8u - shift)));
            }
        }
        m_ReadOffset += numberOfBytes * 8u;
        return true;
    }

    void BitStream::Write(const BitStream& other)
    {
        // Appending a stream to itself could move the very bytes being read, so it goes through a
        // copy. The inner call sees a different object and does not come back here.
        if (&other == this)
        {
            const BitStream copy(other);
            Write(copy);
            return;
        }
        // All written bits are appended, whatever the other stream has already read, and its read
        // position does not move.
        const unsigned bits = other.GetNumberOfBitsUsed();
        WriteBits(other.GetData(), bits, false);
    }

    void BitStream::WriteBits(const unsigned char* input, unsigned numberOfBits, bool rightAlignedBits)
    {
        if (input == nullptr || numberOfBits == 0)
            return;
        const unsigned wholeBytes = numberOfBits / 8u;
        WriteAlignedOrNot(input, wholeBytes);
        const unsigned rest = numberOfBits & 7u;
        if (rest == 0)
            return;
        const unsigned char last = input[wholeBytes];
        for (unsigned i = 0; i < rest; ++i)
        {
            // For 11 bits, one whole byte is written and 3 bits remain. Right-aligned they are
            // bits 2, 1, 0 of the last byte, otherwise bits 7, 6, 5. Both go out from high to low.
            const unsigned bitIndex = rightAlignedBits ? (rest - 1u - i) : (7u - i);
            WriteBit(((last >> bitIndex) & 1u) != 0);
        }
    }

    bool BitStream::ReadBits(unsigned char* output, unsigned numberOfBits, bool alignBitsToRight)
    {
        if (numberOfBits == 0)
            return true;
        if (output == nullptr || GetNumberOfUnreadBits() < numberOfBits)
            return false;
        // The check above covers all the bits, so neither the whole bytes nor the single bits
        // below can fail half-way.
        const unsigned wholeBytes = numberOfBits / 8u;
        (void)Read(output, wholeBytes);
        const unsigned rest = numberOfBits & 7u;
        if (rest == 0)
            return true;
        unsigned value = 0;
        for (unsigned i = 0; i < rest; ++i)
        {
            bool bit = false;
            (void)ReadBit(bit);
            value = (value << 1) | (bit ? 1u : 0u);
        }
        // The remaining bits 101 are stored as 0x05 when aligned to the right and as 0xA0
        // otherwise. The unused bits of that byte become zero.
        output[wholeBytes] = static_cast<unsigned char>(alignBitsToRight ? value : (value << (8u - rest)));
        return true;
    }

    void BitStream::IgnoreBits(unsigned numberOfBits)
    {
        const unsigned unread = GetNumberOfUnreadBits();
        // Skipping more than is left stops at the write position, so the read position never
        // passes it.
        m_ReadOffset += numberOfBits < unread ? numberOfBits : unread;
    }
}
