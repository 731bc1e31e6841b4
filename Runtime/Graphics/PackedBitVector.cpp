/*
 * Packs floats, integers and quaternions into a tight run of bits and unpacks them again. Floats
 * are stored as steps between a start and a range, integers at the width of the largest value, and
 * quaternions in 32 bits each. All of them go through one bit writer and one bit reader, so the
 * two must agree on bit order, and each unpack must use the widths its pack used. Before reading,
 * an unpack asks the vector whether its data fits the kind of item, and writes fixed fallback
 * values if not.
 */
#include "Runtime/Graphics/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Writes the lowest bit first and lets values cross byte borders. It only sets bits, so the
    // buffer must start zeroed. Writing 5 in 3 bits and then 1 in 1 bit gives the byte 0x0D.
    class BitWriter
    {
    public:
        explicit BitWriter(uint8_t* data) : m_Data(data) {}
        void Write(uint32_t value, uint32_t bits)
        {
            for (uint32_t j = 0; j < bits; ++j, ++m_Bit)
                if (value & (1u << j))
                    m_Data[m_Bit >> 3] |= (uint8_t)(1u << (m_Bit & 7));
        }

    private:
        uint8_t* m_Data;
        // 64 bits wide, since the item count times the bit size can pass 32 bits.
        uint64_t m_Bit = 0;
    };

    class BitReader
    {
    public:
        // firstBit lets a read start in the middle of the data, as UnpackFloats does for
        // firstItem.
        BitReader(const uint8_t* data, uint64_t firstBit) : m_Data(data), m_Bit(firstBit) {}
        uint32_t Read(uint32_t bits)
        {
            uint32_t value = 0;
            for (uint32_t j = 0; j < bits; ++j, ++m_Bit)
                if (m_Data[m_Bit >> 3] & (1u << (m_Bit & 7)))
                    value |= 1u << j;
            return value;
        }

    private:
        const uint8_t* m_Data;
        uint64_t m_Bit;
    };

    // The size is computed from the vector's own fields, so the item count and bit size must be
    // set before this call. The zero fill is what BitWriter relies on.
    void ResetData(PackedBitVector& vector)
    {
        vector.m_Data.clear_dealloc();
        vector.m_Data.resize_initialized((size_t)vector.RequiredBytes(), 0);
    }

    template<class T>
    void PackIntValues(PackedBitVector& vector, const T* values, size_t count)
    {
        uint32_t largest = 0;
        for (size_t i = 0; i < count; ++i)
            largest = std::max<uint32_t>(largest, values[i]);
        uint32_t bits = 0;
        // Finds the smallest width that holds the largest value: 5 needs 3 bits, and all zeros
        // need 0 bits and store no data. Testing bits < 32 first avoids a shift by the full width,
        // which is undefined.
        while (bits < 32 && (largest >> bits) != 0)
            ++bits;
        vector.m_NumItems = (uint32_t)count;
        vector.m_BitSize = (uint8_t)bits;
        ResetData(vector);
        BitWriter writer(vector.m_Data.data());
        for (size_t i = 0; i < count; ++i)
            writer.Write(values[i], bits);
    }

    template<class T>
    void UnpackIntValues(const PackedBitVector& vector, T* out)
    {
        // A bit size past 32 would shift past the value's width, and items past the data would be
        // read from beyond it.
        if (!vector.HoldsInts())
        {
            std::fill(out, out + vector.m_NumItems, T(0));
            return;
        }
        BitReader reader(vector.m_Data.data(), 0);
        for (uint32_t i = 0; i < vector.m_NumItems; ++i)
            out[i] = (T)reader.Read(vector.m_BitSize);
    }
}

namespace
{
    // t clamped to 0..1, with a NaN taken as 0: the result is always a value an unsigned
    // quantisation can convert.
    float ClampToUnit(float t)
    {
        // Written as a negated comparison so that a NaN, which fails every comparison, takes this
        // branch.
        if (!(t > 0.0f))
            return 0.0f;
        return t < 1.0f ? t : 1.0f;
    }
}

// chunkStride is in bytes, from the start of one chunk to the next, so three floats inside a
// 32-byte vertex are 3 items per chunk with a stride of 32.
void PackedBitVector::PackFloats(PackedBitVector& vector, const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjust)
{
    // The bounds come from the finite items only: a NaN or an infinity would make the range, and
    // every item's place in it, NaN or infinite.
    float minValue = std::numeric_limits<float>::infinity();
    float maxValue = -std::numeric_limits<float>::infinity();
    bool anyFinite = false;
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + (size_t)c * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            if (!std::isfinite(chunk[i]))
                continue;
            anyFinite = true;
            if (chunk[i] < minValue)
                minValue = chunk[i];
            if (chunk[i] > maxValue)
                maxValue = chunk[i];
        }
    }
    // Items that are all NaN or infinite have no range: they are stored as one value, 0. (No items
    // at all keep the empty bounds.)
    if (!anyFinite && itemsPerChunk > 0 && chunkCount > 0)
        minValue = maxValue = 0.0f;
    float range = maxValue - minValue;
    // Finite bounds far apart can give an infinite difference: the range stops at the largest
    // float, and the items beyond it clamp to its end.
    if (anyFinite && !std::isfinite(range))
        range = std::numeric_limits<float>::max();
    // With adjust, the bit size is meant for a range of 1 and grows with wider ranges: a range of
    // 10 adds ceil(3.32) = 4 bits, so 8 becomes 12. Ranges of 1 or less add nothing.
    if (range > 0.0f && adjust)
        bitSize += std::max(0, (int)std::ceil(std::log2(range)));
    // A float holds whole numbers exactly up to 24 bits, so maxQuantised below is exact.
    bitSize = std::min(bitSize, 24);
    // Equal bounds need no bits per item, as m_Start alone restores the value.
    if (minValue == maxValue)
        bitSize = 0;
    vector.m_Range = range;
    vector.m_Start = minValue;
    vector.m_NumItems = (uint32_t)(itemsPerChunk * chunkCount);
    vector.m_BitSize = (uint8_t)bitSize;
    ResetData(vector);
    if (bitSize == 0)
        return;
    const float scale = range > 0.0f ? 1.0f / range : 0.0f;
    const float maxQuantised = (float)((1u << bitSize) - 1u);
    BitWriter writer(vector.m_Data.data());
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(data) + (size_t)c * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            // A NaN item (or a NaN product, 0 x an infinite scale) is packed as the range's start;
            // infinite ones clamp to its ends.
            const float t = ClampToUnit((chunk[i] - minValue) * scale);
            // Rounds to the nearest step. With 8 bits over 0 to 4, the item 1 gives 63.75 + 0.5
            // and is stored as 64, which unpacks to about 1.004.
            float q = std::trunc(maxQuantised * t + 0.5f);
            // At 24 bits, 16777215 + 0.5 rounds up to 16777216 as a float. Without this limit its
            // low 24 bits, all zero, would be written, and the top of the range would come back as
            // its start.
            if (q > maxQuantised)
                q = maxQuantised;
            writer.Write((uint32_t)q, (uint32_t)bitSize);
        }
    }
}

void PackedBitVector::UnpackFloats(const PackedBitVector& vector, float* destination, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount)
{
    const uint32_t bits = vector.m_BitSize;
    // -1 stands for all whole chunks counted from item 0, so it belongs with a firstItem of 0.
    // firstItem counts items, not chunks.
    if (chunkCount == -1)
        chunkCount = itemsPerChunk > 0 ? (int)(vector.m_NumItems / (uint32_t)itemsPerChunk) : 0;
    // Only whole chunks inside the vector's items are read, and only from a vector whose bit size a
    // float can have and whose data holds its items.
    const bool readable = vector.HoldsFloats() && firstItem >= 0 && itemsPerChunk >= 0 && chunkCount >= 0 &&
                          (uint64_t)firstItem + (uint64_t)chunkCount * (uint64_t)itemsPerChunk <= vector.m_NumItems;
    if (!readable)
    {
        for (int c = 0; c < chunkCount; ++c)
        {
            float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(destination) + (size_t)c * chunkStride);
            std::fill(chunk, chunk + std::max(itemsPerChunk, 0), 0.0f);
        }
        return;
    }
    // With 0 bits the divisor would be 0. The range is used instead, and has no effect because q
    // is then 0 and each item becomes m_Start.
    const double step = bits == 0 ? (double)vector.m_Range : (double)vector.m_Range / (double)(((uint64_t)1 << bits) - 1u);
    BitReader reader(vector.m_Data.data(), (uint64_t)firstItem * bits);
    for (int c = 0; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(destination) + (size_t)c * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const uint32_t q = bits == 0 ? 0 : reader.Read(bits);
            chunk[i] = (float)(step * q + (double)vector.m_Start);
        }
    }
}

void PackedBitVector::PackInts(PackedBitVector& vector, const uint32_t* values, size_t count) { PackIntValues(vector, values, count); }
void PackedBitVector::PackInts(PackedBitVector& vector, const uint16_t* values, size_t count) { PackIntValues(vector, values, count); }
void PackedBitVector::UnpackInts(const PackedBitVector& vector, uint32_t* out) { UnpackIntValues(vector, out); }
void PackedBitVector::UnpackInts(const PackedBitVector& vector, uint16_t* out) { UnpackIntValues(vector, out); }

// Stores the three smaller components and drops the largest, which unit length lets the reader
// recover. Each quaternion takes 3 + 9 + 10 + 10 = 32 bits, hence 4 bytes; the widths are fixed,
// so m_BitSize stays 0.
void PackedBitVector::PackQuaternions(PackedBitVector& vector, const Quaternionf* quaternions, size_t count)
{
    vector.m_NumItems = (uint32_t)count;
    vector.m_BitSize = 0;
    vector.m_Data.clear_dealloc();
    vector.m_Data.resize_initialized(count * 4, 0);
    BitWriter writer(vector.m_Data.data());
    for (size_t k = 0; k < count; ++k)
    {
        const float* q = quaternions[k].GetPtr();
        uint32_t largest = 0;
        float largestMagnitude = std::fabs(q[0]);
        for (uint32_t i = 1; i < 4; ++i)
        {
            if (std::fabs(q[i]) > largestMagnitude)
            {
                largestMagnitude = std::fabs(q[i]);
                largest = i;
            }
        }
        // The low two bits name the dropped component and bit 2 holds its sign: (0, 0, 0, -1)
        // gives 3 | 4 = 7.
        const uint32_t code = largest | (q[largest] < 0.0f ? 4u : 0u);
        writer.Write(code, 3);
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            // The component after the dropped one, wrapping from 3 to 0, gets 9 bits.
            // UnpackQuaternions must choose the widths by the same rule or every later bit is
            // misread.
            const uint32_t bits = i == ((largest + 1) & 3) ? 9 : 10;
            const float t = ClampToUnit((q[i] + 1.0f) * 0.5f);
            writer.Write((uint32_t)((float)((1u << bits) - 1u) * t), bits);
        }
    }
}

void PackedBitVector::UnpackQuaternions(const PackedBitVector& vector, Quaternionf* out)
{
    if (!vector.HoldsQuaternions())
    {
        // Unreadable data gives identity rotations, not zeros, which would be no rotation at all.
        std::fill(out, out + vector.m_NumItems, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
        return;
    }
    BitReader reader(vector.m_Data.data(), 0);
    for (uint32_t k = 0; k < vector.m_NumItems; ++k)
    {
        const uint32_t code = reader.Read(3);
        const uint32_t largest = code & 3;
        float* q = out[k].GetPtr();
        float sum = 0.0f;
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (i == largest)
                continue;
            const uint32_t bits = i == ((largest + 1) & 3) ? 9 : 10;
            const uint32_t value = reader.Read(bits);
            // Undoes the mapping from -1..1 to 0..1: in 10 bits, 0 gives -1 and 1023 gives 1.
            q[i] = (float)((double)value / ((double)((1u << bits) - 1u) * 0.5) - 1.0);
            sum += q[i] * q[i];
        }
        // The squares of a unit quaternion add up to 1, so the dropped component is the root of
        // what the other three leave. The root is never negative, which is why the sign is stored
        // apart.
        q[largest] = std::sqrt(1.0f - sum);
        if (code & 4)
            q[largest] = -q[largest];
    }
}
