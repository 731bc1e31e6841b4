#pragma once
// Writes one command (its id and payload values) into a command stream.
//
// Every value takes the reservation it would take on its own (start aligned, size rounded up to
// 4), so the reader's value-by-value reads find the same bytes. When the whole command fits below
// the stream's reservable end, the positions are kept here and the stream learns the end once;
// otherwise each value goes through the stream's own reservation, which wraps, waits or grows.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/Threaded/GfxCommandBlocks.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

class GfxCommandWriter
{
public:
    // The most bytes a value can take, its alignment padding included (positions are multiples of 4).
    static constexpr uint32_t Room(uint32_t size, uint32_t alignment = 4)
    {
        return ((size + 3u) & ~3u) + (alignment > 4 ? alignment - 4 : 0u);
    }

    // maxPayload: the sum of Room() of the values that follow the id.
    GfxCommandWriter(ThreadedStreamBuffer& stream, GfxCommand id, uint32_t maxPayload)
        : m_Stream(stream)
    {
        m_Run = stream.TryReserveRun(Room(sizeof(uint32_t)) + maxPayload, m_Position);
        const uint32_t command = id;
        std::memcpy(Reserve(sizeof(command), 4), &command, sizeof(command));
    }
    ~GfxCommandWriter()
    {
        if (m_Run != nullptr)
            m_Stream.CommitWritePosition(m_Position);
    }
    GfxCommandWriter(const GfxCommandWriter&) = delete;
    GfxCommandWriter& operator=(const GfxCommandWriter&) = delete;

    void* Reserve(uint32_t size, uint32_t alignment)
    {
        if (m_Run == nullptr)
            return m_Stream.GetWriteDataPointer(size, alignment);
        m_Position = (m_Position + alignment - 1) & ~(alignment - 1);
        void* place = m_Run + m_Position;
        m_Position += (size + 3u) & ~3u;
        return place;
    }
    // A variable-size block: in the run or its own reservation, or streamed in pieces when it
    // passes the stream's in-place limit (the values after it then take reservations of their own).
    void WriteBlock(const void* data, uint32_t size, uint32_t alignment)
    {
        if (IsStreamedGfxCommandBlock(m_Stream, size))
        {
            if (m_Run != nullptr)
                m_Stream.CommitWritePosition(m_Position);
            m_Run = nullptr;
            WriteGfxCommandBlock(m_Stream, data, size, alignment);
            return;
        }
        void* place = Reserve(size, alignment);
        if (size != 0)
            std::memcpy(place, data, size);
    }
    template<class T> void Write(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "values are copied as bytes");
        std::memcpy(Reserve(sizeof(T), 4), &value, sizeof(T));
    }
    template<class T> void WriteA8(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "values are copied as bytes");
        std::memcpy(Reserve(sizeof(T), 8), &value, sizeof(T));
    }

private:
    ThreadedStreamBuffer& m_Stream;
    char* m_Run = nullptr;
    uint32_t m_Position = 0;
};

// One value of a command written by WriteFixedGfxCommand: its bytes and the reservation they take.
struct GfxCommandValue
{
    const void* data;
    uint32_t size;
    uint32_t alignment;
};

// The values of a command one reservation after the other, where the stream wraps, waits or grows.
void WriteGfxCommandValues(ThreadedStreamBuffer& stream, GfxCommand id, const GfxCommandValue* values, int count);

// A command of fixed-size values, the commands written for every draw: when the whole command
// fits below the reservable end, its id and values are stored at offsets worked out here, with
// nothing else on the path; otherwise WriteGfxCommandValues writes them out of line. The bytes are
// those of GfxCommandWriter, value by value, in either case.
template<class... Values>
inline void WriteFixedGfxCommand(ThreadedStreamBuffer& stream, GfxCommand id, const Values&... values)
{
    static_assert((std::is_trivially_copyable<typename Values::Type>::value && ...), "values are copied as bytes");
    constexpr uint32_t room = GfxCommandWriter::Room(sizeof(uint32_t)) + (GfxCommandWriter::Room(sizeof(typename Values::Type), Values::kAlignment) + ...);
    uint32_t position;
    char* run = stream.TryReserveRun(room, position);
    if (__builtin_expect(run == nullptr, 0))
    {
        const GfxCommandValue list[] = {GfxCommandValue{&values.value, uint32_t(sizeof(typename Values::Type)), Values::kAlignment}...};
        WriteGfxCommandValues(stream, id, list, int(sizeof...(Values)));
        return;
    }
    position = (position + 3u) & ~3u;
    const uint32_t command = id;
    std::memcpy(run + position, &command, sizeof(command));
    position += sizeof(command);
    (
        [&] {
            position = (position + Values::kAlignment - 1) & ~(Values::kAlignment - 1);
            std::memcpy(run + position, &values.value, sizeof(typename Values::Type));
            position += (uint32_t(sizeof(typename Values::Type)) + 3u) & ~3u;
        }(),
        ...);
    stream.CommitWritePosition(position);
}

// The values WriteFixedGfxCommand takes: 4-byte aligned (Write) and 8-byte aligned (WriteA8).
template<class T> struct GfxValue4
{
    typedef T Type;
    static constexpr uint32_t kAlignment = 4;
    const T& value;
};
template<class T> struct GfxValue8
{
    typedef T Type;
    static constexpr uint32_t kAlignment = 8;
    const T& value;
};
template<class T> GfxValue4<T> GfxAt4(const T& value) { return GfxValue4<T>{value}; }
template<class T> GfxValue8<T> GfxAt8(const T& value) { return GfxValue8<T>{value}; }
