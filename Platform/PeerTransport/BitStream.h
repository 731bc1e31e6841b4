#pragma once
// A stream of bits for building and reading messages. Bits fill each byte from its high bit down;
// multi-byte values (16-, 32- and 64-bit integers, floats, doubles) travel big-endian, a bool is one
// bit, and values need not start on a byte boundary. Reads never pass the written end: a read that
// lacks bits answers false and leaves the read position and its output unchanged.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Platform/PeerTransport/PeerTypes.h"

namespace peernet
{
    class BitStream
    {
    public:
        BitStream() = default;
        // A stream over lengthInBytes bytes ready to read. Without copyData the caller's bytes are
        // read in place and must outlive the stream; the first write copies them.
        BitStream(const unsigned char* data, unsigned lengthInBytes, bool copyData);
        BitStream(const BitStream& other);
        BitStream& operator=(const BitStream& other);
        BitStream(BitStream&& other) noexcept;
        BitStream& operator=(BitStream&& other) noexcept;
        ~BitStream() = default;

        // Empties the stream (both positions to 0); keeps the allocation.
        void Reset();
        void ResetReadPointer() { m_ReadOffset = 0; }
        void ResetWritePointer() { m_WriteOffset = 0; }

        // Integers, bools, floats, doubles and enumerations (as their underlying integer).
        template <class T>
            requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
        void Write(T value)
        {
            if constexpr (std::is_same_v<T, bool>)
                WriteBit(value);
            else if constexpr (std::is_enum_v<T>)
                Write(static_cast<std::underlying_type_t<T>>(value));
            else if constexpr (std::is_floating_point_v<T>)
            {
                using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
                Bits bits;
                std::memcpy(&bits, &value, sizeof(bits));
                WriteBigEndian(uint64_t(bits), sizeof(T));
            }
            else
                WriteBigEndian(uint64_t(std::make_unsigned_t<T>(value)), sizeof(T));
        }
        template <class T>
            requires(std::is_arithmetic_v<T> || std::is_enum_v<T>)
        [[nodiscard]] bool Read(T& value)
        {
            if constexpr (std::is_same_v<T, bool>)
                return ReadBit(value);
            else if constexpr (std::is_enum_v<T>)
            {
                std::underlying_type_t<T> raw;
                if (!Read(raw))
                    return false;
                value = static_cast<T>(raw);
                return true;
            }
            else
            {
                uint64_t bits;
                if (!ReadBigEndian(bits, sizeof(T)))
                    return false;
                if constexpr (std::is_floating_point_v<T>)
                {
                    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
                    Bits narrow = Bits(bits);
                    std::memcpy(&value, &narrow, sizeof(value));
                }
                else
                    value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
                return true;
            }
        }

        // A system address on the wire: 32 bits holding the complement of the address's network-order
        // bytes, then the 16-bit port.
        void Write(const SystemAddress& address);
        [[nodiscard]] bool Read(SystemAddress& address);
        void Write(const RakNetGUID& guid) { Write(guid.g); }
        [[nodiscard]] bool Read(RakNetGUID& guid) { return Read(guid.g); }

        // Raw bytes, at the current bit position.
        void Write(const void* input, unsigned numberOfBytes);
        [[nodiscard]] bool Read(void* output, unsigned numberOfBytes);
        // Every bit written to another stream (from its start, whatever its read position).
        void Write(const BitStream& other);

        void Write0() { WriteBit(false); }
        void Write1() { WriteBit(true); }

        // numberOfBits bits of input: its whole bytes first, then the remaining bits of the next byte,
        // taken from its low end when rightAlignedBits (so the low bits of a little-endian integer go
        // out in order) or from its high end otherwise.
        void WriteBits(const unsigned char* input, unsigned numberOfBits, bool rightAlignedBits = true);
        // The mirror of WriteBits: whole bytes, then the remaining bits into the low end (alignBitsToRight)
        // or the high end of the next output byte, whose other bits become 0.
        [[nodiscard]] bool ReadBits(unsigned char* output, unsigned numberOfBits, bool alignBitsToRight = true);

        // Skips bits or bytes to read; skipping past the end stops at the end.
        void IgnoreBits(unsigned numberOfBits);
        void IgnoreBytes(unsigned numberOfBytes) { IgnoreBits(numberOfBytes * 8u); }

        [[nodiscard]] unsigned GetNumberOfBitsUsed() const { return m_WriteOffset; }
        [[nodiscard]] unsigned GetNumberOfBytesUsed() const { return (m_WriteOffset + 7u) / 8u; }
        [[nodiscard]] unsigned GetNumberOfUnreadBits() const { return m_WriteOffset - m_ReadOffset; }
        [[nodiscard]] unsigned GetReadOffset() const { return m_ReadOffset; }
        // Clamped to the written end.
        void SetReadOffset(unsigned bitOffset) { m_ReadOffset = bitOffset < m_WriteOffset ? bitOffset : m_WriteOffset; }
        // The bytes written; the last byte's unwritten low bits are 0.
        [[nodiscard]] const unsigned char* GetData() const { return m_External ? m_External : m_Bytes.data(); }

    private:
        void WriteBit(bool bit);
        [[nodiscard]] bool ReadBit(bool& bit);
        void WriteBigEndian(uint64_t value, unsigned bytes);
        [[nodiscard]] bool ReadBigEndian(uint64_t& value, unsigned bytes);
        void PrepareWrite(unsigned numberOfBits);
        void WriteAlignedOrNot(const unsigned char* bytes, unsigned count);

        std::vector<unsigned char> m_Bytes;
        // Read-only bytes of the caller (no-copy construction) until the first write.
        const unsigned char* m_External = nullptr;
        unsigned m_WriteOffset = 0;
        unsigned m_ReadOffset = 0;
    };
}
