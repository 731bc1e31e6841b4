#pragma once
// A stream of fixed-width items packed back to back, lowest bit first: quantised floats (with their
// start and range), unsigned integers, or unit quaternions at 32 bits each. Compressed meshes and
// compressed rotation curves are made of them.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/dynamic_array.h"

struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    // The widest items of each kind: integers take at most 32 bits, quantised floats 24.
    static constexpr uint32_t kMaxIntBitSize = 32;
    static constexpr uint32_t kMaxFloatBitSize = 24;

    // Bytes the items need: (items x bits + 7) / 8.
    uint64_t RequiredBytes() const { return ((uint64_t)m_NumItems * m_BitSize + 7) / 8; }
    // True when m_Data holds every item (32 bits each for quaternions).
    bool HoldsItems() const { return m_Data.size() >= RequiredBytes(); }
    // True when the bit size is one integers (floats) can have and m_Data holds every item. The
    // unpacking functions unpack nothing but zeros from a vector that fails its test.
    bool HoldsInts() const { return m_BitSize <= kMaxIntBitSize && HoldsItems(); }
    bool HoldsFloats() const { return m_BitSize <= kMaxFloatBitSize && HoldsItems(); }
    bool HoldsQuaternions() const { return m_Data.size() >= (uint64_t)m_NumItems * 4; }

    // Packs chunkCount chunks of itemsPerChunk floats; chunk c starts at data + c x chunkStride bytes.
    // With adjust, the bit size grows by ceil(log2(range)). Bit sizes are capped at 24.
    static void PackFloats(PackedBitVector& vector, const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjust);
    // Writes chunks back starting with stream item firstItem; chunkCount -1 unpacks every item. Chunks
    // past the vector's items, or of a vector that fails HoldsFloats, are written as zeros.
    static void UnpackFloats(const PackedBitVector& vector, float* destination, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount);
    static void PackInts(PackedBitVector& vector, const uint32_t* values, size_t count);
    static void PackInts(PackedBitVector& vector, const uint16_t* values, size_t count);
    static void UnpackInts(const PackedBitVector& vector, uint32_t* out);
    static void UnpackInts(const PackedBitVector& vector, uint16_t* out);
    static void PackQuaternions(PackedBitVector& vector, const Quaternionf* quaternions, size_t count);
    static void UnpackQuaternions(const PackedBitVector& vector, Quaternionf* out);
};
