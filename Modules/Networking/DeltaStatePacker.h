#pragma once
// StatePacker: writes or reads the values of one network view's state (or of one RPC's arguments)
// through a BitStream, with one call per value serving both directions. In delta mode each value is
// compared with the one of the previous state: an unchanged value costs a single 0 bit. Both sides
// keep the last state as a flat byte buffer (each value's little-endian bytes in call order) so the
// next message is compared and decoded against it.
#include <cstdint>
#include <vector>

#include "Modules/Networking/NetworkViewID.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

namespace peernet { class BitStream; }

class StatePacker
{
public:
    // Delta mode is on exactly when newState is not null; it receives the new state (appended). An
    // empty previous state (size 0) makes every previous value read as zero.
    StatePacker(peernet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousState, int32_t previousSize,
                bool reading);

    void SerializeBool(bool& value);
    void SerializeByte(uint8_t& value);
    void SerializeInt(int32_t& value);
    // Equal within the tolerance (|value - previous| <= tolerance) counts as unchanged.
    void SerializeFloat(float& value, float tolerance);
    void SerializeVector3(Vector3f& value, float tolerance);
    void SerializeQuaternion(Quaternionf& value, float tolerance);
    void SerializeViewID(NetworkViewID& value);
    // Raw bytes; the state buffer keeps a 32-bit length and the bytes. In delta mode the range goes
    // behind a marker bit like the other values, compared byte for byte with the previous range.
    void SerializeBytes(uint8_t* buffer, int32_t length);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool IsDelta() const { return m_NewState != nullptr; }
    // Writing: something went out because it differed (or without delta).
    bool HasChanged() const { return m_Changed; }
    // Reading: every read so far succeeded.
    bool IsOk() const { return m_Ok; }
    peernet::BitStream& GetStream() { return m_Stream; }

private:
    // The previous value's bytes (zeros past the end of the previous state); advances the position.
    void ReadPrevious(void* out, int32_t size);
    void AppendNew(const void* bytes, int32_t size);
    template <class T, class Equal, class WriteWire, class ReadWire>
    void SerializeDelta(T& value, Equal equal, WriteWire writeWire, ReadWire readWire);

    peernet::BitStream& m_Stream;
    int32_t m_PreviousPosition = 0;
    const uint8_t* m_PreviousState;
    int32_t m_PreviousSize;
    std::vector<uint8_t>* m_NewState;
    int32_t m_NewPosition = 0;
    bool m_Changed = false;
    bool m_Reading;
    bool m_Ok = true;
};
