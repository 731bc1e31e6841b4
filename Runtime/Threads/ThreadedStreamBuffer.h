#pragma once
// A byte stream between one writer and one reader.
//
// Threaded mode: a ring buffer shared by two threads. Each side publishes its absolute position
// (base + position, 32-bit, wrapping) in its own cache line, spins while the other side is only
// slightly behind, then sleeps on its semaphore; the other side wakes it when it sees its waiting
// flag. Growable mode records a stream on one thread for later replay; read-only mode reads a
// block that already holds a stream.
//
// Small values are written and read in place: reserve an aligned slot, fill (or read) it, then
// publish. Large blobs go through WriteStreamingData / ReadStreamingData, which move them in
// pieces behind a 32-bit length.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Memory/MemoryLabels.h"

class PlatformSemaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,  // ring buffer between two threads
        kModeReadOnly = 1,  // reads an existing stream (or not created yet)
        kModeGrowable = 2,  // records on one thread, grows as needed
    };
    enum { kUnlimitedInPlaceSize = 2147483647 };
    enum { kSpinRounds = 10000 };
    enum { kMinimumGrowableSize = 4096 };
    enum { kWriterRoomSlackDivisor = 8 };

    typedef void (*WaitHook)(bool waiting);
    typedef bool (*PollHook)();  // true: progress was made, keep spinning
    typedef void (*IdleHook)();

    ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label);
    explicit ThreadedStreamBuffer(MemLabelId label);      // mode 1, created later
    ThreadedStreamBuffer(const void* data, uint32_t size); // reads an existing stream; not owned
    virtual ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    void Create(Mode mode, uint32_t size);

    virtual void SendWriteSignal(); // wakes the reader when it waits
    // Back to mode 1 with no buffer, no semaphores and no hooks (what it owned is released).
    virtual void Reset();
    virtual void HandleReadOverflow(uint32_t& position, uint32_t& end);
    virtual void HandleWriteOverflow(uint32_t& position, uint32_t& end);

    void SendReadSignal(); // wakes the writer when it waits

    // In-place writing: reserve, fill, submit.
    void* GetWriteDataPointer(uint32_t size, uint32_t alignment);
    // Several reservations in a row at the price of one: when maxSize bytes from the write position
    // fit below the reservable end, answers the buffer and the write position. The caller places
    // its values exactly as GetWriteDataPointer would (aligned start, size rounded up to 4), within
    // maxSize, and hands the end to CommitWritePosition. Null when they may not fit: the caller then
    // reserves value by value, so that wrapping, waiting and growth happen where they always do.
    char* TryReserveRun(uint32_t maxSize, uint32_t& position)
    {
        position = m_Writer.position;
        return position + maxSize <= m_Writer.limit ? m_Writer.buffer : nullptr;
    }
    void CommitWritePosition(uint32_t position) { m_Writer.position = position; }
    void WriteSubmitData();
    // WriteSubmitData for a writer that submits often (every command): in threaded mode it
    // publishes once batchBytes were written since the last publication, or when the reader waits;
    // otherwise the values wait for the next publication (the next batch, a WriteSubmitData, or
    // the one before the writer waits for room). A publication makes the reader's cache line of
    // the writer's position change hands; most commands then cost no more than their copy.
    void WriteSubmitDataBatched(uint32_t batchBytes)
    {
        if (m_Mode == kModeThreaded && m_Writer.readerWaiting.load(std::memory_order_relaxed) == 0 &&
            m_Writer.base + m_Writer.position - m_WriterPosition.load(std::memory_order_relaxed) < batchBytes)
            return;
        WriteSubmitData();
    }
    template<class T> void WriteValueType(const T& value)
    {
        static_assert(std::is_trivially_copyable<T>::value, "values are copied as bytes");
        memcpy(GetWriteDataPointer(sizeof(T), ValueAlignment<T>()), &value, sizeof(T));
        WriteSubmitData();
    }

    // In-place reading: reserve, read, release.
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment);
    void ReadReleaseData();
    // The reader is done with everything before its position (for example between two commands),
    // without publishing it yet: a writer that waits for room gets it at once, and a reader that
    // runs out of data publishes it before it waits, so the two never wait on each other.
    void MarkReadBoundary()
    {
        m_Reader.boundary = m_Reader.base + m_Reader.position;
        if (WriterWaitsForBoundary())
            PublishReadBoundary();
    }
    // Drops everything the writer has published and not yet been read (a reader that lost the
    // framing resumes at the writer's published position), then publishes the read position.
    void ReadSkipToPublishedWritePosition();
    template<class T> T ReadValueType()
    {
        static_assert(std::is_trivially_copyable<T>::value, "values are copied as bytes");
        T value;
        memcpy(&value, GetReadDataPointer(sizeof(T), ValueAlignment<T>()), sizeof(T));
        ReadReleaseData();
        return value;
    }

    // signalMode 1 always wakes the other side at the end; alignment above 4 aligns every piece.
    void WriteStreamingData(const void* source, uint32_t size, int signalMode, uint32_t alignment, uint32_t pieceSize);
    void ReadStreamingData(void* destination, uint32_t size, int signalMode, uint32_t alignment, uint32_t pieceSize);

    uint32_t GetCurrentSize() const; // growable: bytes recorded so far; otherwise the capacity
    void ResetWritePosition();       // re-recording in growable mode

    Mode GetMode() const { return Mode(m_Mode); }
    uint32_t GetCapacity() const { return m_Writer.capacity; }
    uint32_t GetMaxInPlaceSize() const { return m_MaxInPlaceSize; }
    const void* GetBuffer() const { return m_Writer.buffer ? m_Writer.buffer : m_Reader.buffer; }
    // Published absolute positions.
    uint32_t GetReadPosition() const { return m_ReaderPosition.load(); }
    uint32_t GetWritePosition() const { return m_WriterPosition.load(); }

    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderPollHook(PollHook hook) { m_ReaderPollHook = hook; }
    void SetReaderIdleHook(IdleHook hook) { m_ReaderIdleHook = hook; }

private:
    template<class T> static uint32_t ValueAlignment() { return alignof(T) > 4 ? uint32_t(alignof(T)) : 4u; }
    // A writer waits for room and the reader's boundary has reached the position it waits for.
    bool WriterWaitsForBoundary() const
    {
        return m_Reader.writerWaiting.load(std::memory_order_relaxed) != 0 &&
               int32_t(m_Reader.boundary - m_Reader.writerWakePosition.load(std::memory_order_relaxed)) >= 0;
    }
    void ReleaseOwned();
    // Publishes the boundary and wakes a waiting writer whatever it waits for: the reader runs out
    // of data, and room is all the writer can get.
    void PublishReadBoundary();
    void UpdateWriteLimit(uint32_t& readerSeen);
    void UpdateReadLimit(uint32_t& writerSeen);
    uint32_t StreamPieceSize(uint32_t pieceSize) const;

    int32_t m_Mode;
    uint32_t m_MaxInPlaceSize;
    char* m_OwnedBuffer;
    MemLabelId m_Label;
    PlatformSemaphore* m_WriterSemaphore;
    PlatformSemaphore* m_ReaderSemaphore;

    alignas(64) std::atomic<uint32_t> m_ReaderPosition;
    alignas(64) std::atomic<uint32_t> m_WriterPosition;

    struct alignas(64) ReaderState
    {
        char* buffer;
        uint32_t position;
        uint32_t limit;
        uint32_t size;
        uint32_t base;
        uint32_t boundary; // absolute; never behind the published read position
        std::atomic<int32_t> writerWaiting;
        std::atomic<uint32_t> writerWakePosition; // absolute read position a waiting writer waits for
    } m_Reader;

    struct alignas(64) WriterState
    {
        char* buffer;
        uint32_t position;
        uint32_t limit;
        uint32_t capacity;
        uint32_t base;
        std::atomic<int32_t> readerWaiting;
    } m_Writer;

    WaitHook m_ReaderWaitHook;
    WaitHook m_WriterWaitHook;
    PollHook m_ReaderPollHook;
    IdleHook m_ReaderIdleHook;
};

// The reservations are on every command's path: inline, with the overflow handlers out of line.
inline void* ThreadedStreamBuffer::GetWriteDataPointer(uint32_t size, uint32_t alignment)
{
    uint32_t position = (m_Writer.position + alignment - 1) & ~(alignment - 1);
    uint32_t end = position + ((size + 3u) & ~3u);
    if (end > m_Writer.limit)
        HandleWriteOverflow(position, end);
    m_Writer.position = end;
    return m_Writer.buffer + position;
}

inline const void* ThreadedStreamBuffer::GetReadDataPointer(uint32_t size, uint32_t alignment)
{
    uint32_t position = (m_Reader.position + alignment - 1) & ~(alignment - 1);
    uint32_t end = position + ((size + 3u) & ~3u);
    if (end > m_Reader.limit)
        HandleReadOverflow(position, end);
    m_Reader.position = end;
    return m_Reader.buffer + position;
}
