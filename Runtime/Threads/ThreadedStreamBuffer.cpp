#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <sched.h>

namespace
{
    inline uint32_t AlignUp(uint32_t value, uint32_t alignment)
    {
        return (value + alignment - 1) & ~(alignment - 1);
    }

    // How far the other side lets us go: min(size, max(0, available)), with positions compared by
    // their 32-bit difference so that they may wrap.
    inline uint32_t ClampLimit(uint32_t available, uint32_t size)
    {
        int32_t signedAvailable = int32_t(available);
        if (signedAvailable <= 0)
            return 0;
        return uint32_t(signedAvailable) < size ? uint32_t(signedAvailable) : size;
    }

    PlatformSemaphore* NewSemaphore()
    {
        PlatformSemaphore* semaphore = VELTO_NEW(PlatformSemaphore, kMemThread);
        semaphore->Create();
        return semaphore;
    }

    void DeleteSemaphore(PlatformSemaphore*& semaphore)
    {
        if (semaphore == nullptr)
            return;
        semaphore->Destroy();
        VELTO_DELETE(semaphore, kMemThread);
        semaphore = nullptr;
    }
}

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelId label)
    : m_Mode(kModeReadOnly)
    , m_MaxInPlaceSize(kUnlimitedInPlaceSize)
    , m_OwnedBuffer(nullptr)
    , m_Label(label)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
    , m_ReaderPosition(0)
    , m_WriterPosition(0)
    , m_Reader{nullptr, 0, 0, 0, 0, 0, {0}, {0}}
    , m_Writer{nullptr, 0, 0, 0, 0, {0}}
    , m_ReaderWaitHook(nullptr)
    , m_WriterWaitHook(nullptr)
    , m_ReaderPollHook(nullptr)
    , m_ReaderIdleHook(nullptr)
{
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size, MemLabelId label)
    : ThreadedStreamBuffer(label)
{
    Create(mode, size);
}

ThreadedStreamBuffer::ThreadedStreamBuffer(const void* data, uint32_t size)
    : ThreadedStreamBuffer(kMemDefault)
{
    char* bytes = const_cast<char*>(static_cast<const char*>(data));
    m_Reader.buffer = bytes;
    m_Reader.size = size;
    m_Reader.limit = size;
    m_Writer.buffer = bytes;
    m_Writer.capacity = size;
    m_WriterPosition.store(size); // everything is readable
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    ReleaseOwned();
}

void ThreadedStreamBuffer::ReleaseOwned()
{
    if (m_OwnedBuffer != nullptr)
    {
        VELTO_FREE(m_Label, m_OwnedBuffer);
        m_OwnedBuffer = nullptr;
    }
    DeleteSemaphore(m_WriterSemaphore);
    DeleteSemaphore(m_ReaderSemaphore);
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    ReleaseOwned();
    m_Mode = mode;
    m_ReaderPosition.store(0);
    m_WriterPosition.store(0);
    m_Reader.position = m_Reader.base = m_Reader.boundary = 0;
    m_Writer.position = m_Writer.base = 0;
    m_Reader.writerWaiting.store(0);
    m_Reader.writerWakePosition.store(0);
    m_Writer.readerWaiting.store(0);

    if (size != 0)
        m_OwnedBuffer = static_cast<char*>(VELTO_MALLOC_ALIGNED(m_Label, size, 64));
    m_Reader.buffer = m_Writer.buffer = m_OwnedBuffer;
    m_Reader.size = m_Writer.capacity = size;
    m_Writer.limit = size;
    // Nothing is written yet: the reader learns its limit from the writer's published position.
    m_Reader.limit = 0;

    if (mode == kModeThreaded)
    {
        // A ring is written all over, lap after lap: its pages are mapped now, once, rather than
        // one by one inside the writer's first lap, where each first store to a page would stop
        // the recording thread in the kernel.
        if (m_OwnedBuffer != nullptr)
            memset(m_OwnedBuffer, 0, size);
        m_WriterSemaphore = NewSemaphore();
        m_ReaderSemaphore = NewSemaphore();
        m_MaxInPlaceSize = size / 2;
    }
    else
    {
        m_MaxInPlaceSize = kUnlimitedInPlaceSize;
    }
}

void ThreadedStreamBuffer::Reset()
{
    ReleaseOwned();
    m_Mode = kModeReadOnly;
    m_MaxInPlaceSize = kUnlimitedInPlaceSize;
    m_ReaderPosition.store(0);
    m_WriterPosition.store(0);
    m_Reader.buffer = nullptr;
    m_Reader.position = m_Reader.limit = m_Reader.size = m_Reader.base = m_Reader.boundary = 0;
    m_Reader.writerWaiting.store(0);
    m_Reader.writerWakePosition.store(0);
    m_Writer.buffer = nullptr;
    m_Writer.position = m_Writer.limit = m_Writer.capacity = m_Writer.base = 0;
    m_Writer.readerWaiting.store(0);
    m_ReaderWaitHook = m_WriterWaitHook = nullptr;
    m_ReaderPollHook = nullptr;
    m_ReaderIdleHook = nullptr;
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    int32_t waiting = 1;
    if (m_Writer.readerWaiting.compare_exchange_strong(waiting, 0) && m_ReaderSemaphore != nullptr)
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::SendReadSignal()
{
    int32_t waiting = 1;
    if (m_Reader.writerWaiting.compare_exchange_strong(waiting, 0) && m_WriterSemaphore != nullptr)
        m_WriterSemaphore->Signal();
}

void ThreadedStreamBuffer::UpdateWriteLimit(uint32_t& readerSeen)
{
    readerSeen = m_ReaderPosition.load();
    m_Writer.limit = ClampLimit(readerSeen + m_Writer.capacity - m_Writer.base, m_Writer.capacity);
}

void ThreadedStreamBuffer::UpdateReadLimit(uint32_t& writerSeen)
{
    writerSeen = m_WriterPosition.load();
    m_Reader.limit = ClampLimit(writerSeen - m_Reader.base, m_Reader.size);
}

void ThreadedStreamBuffer::HandleWriteOverflow(uint32_t& position, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        uint32_t capacity = end > uint32_t(kMinimumGrowableSize) ? end : uint32_t(kMinimumGrowableSize);
        if (capacity < 2 * m_Writer.capacity)
            capacity = 2 * m_Writer.capacity;
        m_OwnedBuffer = static_cast<char*>(VELTO_REALLOC_ALIGNED(m_Label, m_OwnedBuffer, capacity, 64));
        m_Writer.buffer = m_Reader.buffer = m_OwnedBuffer;
        m_Writer.capacity = m_Reader.size = capacity;
        m_Writer.limit = capacity;
        return;
    }

    // Everything reserved before this value is written: it is what the reader may be waiting for.
    const uint32_t written = m_Writer.base + m_Writer.position;
    if (end > m_Writer.capacity)
    {
        // The value does not fit before the end of the ring: start it at 0, leave the tail empty.
        end -= position;
        position = 0;
        m_Writer.position = 0;
        m_Writer.base += m_Writer.capacity;
    }

    uint32_t readerSeen = 0;
    UpdateWriteLimit(readerSeen);
    if (m_Writer.limit >= end)
        return;
    // The ring is full. Values not yet submitted are handed to the reader now: room comes only from
    // a reader that consumes, and the reader may need exactly these to go on.
    if (m_WriterPosition.load() != written)
    {
        m_WriterPosition.store(written);
        if (m_Writer.readerWaiting.load() != 0)
            SendWriteSignal();
    }
    // The writer sleeps until the reader has made room for this value and an eighth of the ring
    // beyond it (or has read everything, whichever comes first), so that one wait is followed by a
    // long run of writing: a writer woken for every few commands the reader finishes would spend
    // its time in the wake-ups, and spinning would only burn the time it waits.
    uint32_t wake = m_Writer.base + end - m_Writer.capacity + m_Writer.capacity / kWriterRoomSlackDivisor;
    if (int32_t(wake - written) > 0)
        wake = written;
    m_Reader.writerWakePosition.store(wake);
    for (;;)
    {
        m_Reader.writerWaiting.store(1);
        // The reader may have passed the wake position after our last look and before it could
        // see our flag: then we release ourselves.
        readerSeen = m_ReaderPosition.load();
        if (int32_t(readerSeen - wake) >= 0)
            SendReadSignal();
        SendWriteSignal();
        if (m_WriterWaitHook)
            m_WriterWaitHook(true);
        if (m_WriterSemaphore != nullptr)
            m_WriterSemaphore->Wait();
        else
            sched_yield();
        if (m_WriterWaitHook)
            m_WriterWaitHook(false);
        UpdateWriteLimit(readerSeen);
        if (m_Writer.limit >= end)
            return;
    }
}

void ThreadedStreamBuffer::HandleReadOverflow(uint32_t& position, uint32_t& end)
{
    if (end > m_Reader.size)
    {
        end -= position;
        position = 0;
        m_Reader.position = 0;
        m_Reader.base += m_Reader.size;
    }

    uint32_t writerSeen = 0;
    UpdateReadLimit(writerSeen);
    if (m_Reader.limit >= end)
        return;
    // Out of data: what the reader is done with goes back to the writer before the reader waits,
    // since a writer waiting for room would otherwise never write what the reader waits for.
    if (int32_t(m_Reader.boundary - m_ReaderPosition.load()) > 0)
        PublishReadBoundary();
    else if (m_Reader.writerWaiting.load() != 0)
        SendReadSignal();
    int rounds = 0;
    for (;;)
    {
        UpdateReadLimit(writerSeen);
        if (m_Reader.limit >= end)
            return;
        if (m_ReaderIdleHook)
            m_ReaderIdleHook();
        if (m_ReaderPollHook && m_ReaderPollHook())
            rounds = 0;
        else
            sched_yield();

        if (++rounds < kSpinRounds)
            continue;
        rounds = 0;
        m_Writer.readerWaiting.store(1);
        if (m_WriterPosition.load() != writerSeen)
            SendWriteSignal(); // the writer moved meanwhile: release ourselves
        SendReadSignal();
        if (m_ReaderWaitHook)
            m_ReaderWaitHook(true);
        if (m_ReaderIdleHook)
            m_ReaderIdleHook();
        if (m_ReaderSemaphore != nullptr)
            m_ReaderSemaphore->Wait();
        else
            sched_yield();
        if (m_ReaderIdleHook)
            m_ReaderIdleHook();
        if (m_ReaderWaitHook)
            m_ReaderWaitHook(false);
    }
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    m_WriterPosition.store(m_Writer.base + m_Writer.position);
    if (m_Writer.readerWaiting.load() != 0)
        SendWriteSignal();
}

void ThreadedStreamBuffer::PublishReadBoundary()
{
    m_ReaderPosition.store(m_Reader.boundary);
    if (m_Reader.writerWaiting.load() != 0)
        SendReadSignal();
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    m_Reader.boundary = m_Reader.base + m_Reader.position;
    m_ReaderPosition.store(m_Reader.boundary);
    if (WriterWaitsForBoundary())
        SendReadSignal();
}

void ThreadedStreamBuffer::ReadSkipToPublishedWritePosition()
{
    const uint32_t published = m_WriterPosition.load();
    uint32_t offset = published - m_Reader.base;
    if (offset > m_Reader.size)
    {
        // The writer has wrapped to the start of the ring since the reader's last wrap.
        m_Reader.base += m_Reader.size;
        offset = published - m_Reader.base;
    }
    m_Reader.position = offset;
    m_Reader.limit = offset;
    ReadReleaseData();
}

uint32_t ThreadedStreamBuffer::StreamPieceSize(uint32_t pieceSize) const
{
    // A piece must fit into the ring beside what the other side still holds.
    uint32_t piece = pieceSize < m_MaxInPlaceSize ? pieceSize : m_MaxInPlaceSize;
    return piece != 0 ? piece : 1;
}

void ThreadedStreamBuffer::WriteStreamingData(const void* source, uint32_t size, int signalMode, uint32_t alignment, uint32_t pieceSize)
{
    *static_cast<uint32_t*>(GetWriteDataPointer(sizeof(uint32_t), sizeof(uint32_t))) = size;

    const char* bytes = static_cast<const char*>(source);
    uint32_t pieceAlignment = alignment > 4 ? alignment : 4;
    uint32_t piece = StreamPieceSize(pieceSize);
    for (uint32_t offset = 0; offset < size;)
    {
        uint32_t length = size - offset < piece ? size - offset : piece;
        uint32_t position = alignment > 4 ? AlignUp(m_Writer.position, alignment) : m_Writer.position;
        uint32_t end = position + AlignUp(length, pieceAlignment);
        if (end > m_Writer.limit)
            HandleWriteOverflow(position, end);
        memcpy(m_Writer.buffer + position, bytes + offset, length);
        m_Writer.position = end;
        offset += length;
        m_WriterPosition.store(m_Writer.base + m_Writer.position);
        if (m_Writer.readerWaiting.load() != 0)
            SendWriteSignal();
    }

    m_WriterPosition.store(m_Writer.base + m_Writer.position);
    if (signalMode == 1 || m_Writer.readerWaiting.load() != 0)
        SendWriteSignal();
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, int signalMode, uint32_t alignment, uint32_t pieceSize)
{
    GetReadDataPointer(sizeof(uint32_t), sizeof(uint32_t)); // the length slot, known to the caller

    char* bytes = static_cast<char*>(destination);
    uint32_t pieceAlignment = alignment > 4 ? alignment : 4;
    uint32_t piece = StreamPieceSize(pieceSize);
    for (uint32_t offset = 0; offset < size;)
    {
        uint32_t length = size - offset < piece ? size - offset : piece;
        uint32_t position = alignment > 4 ? AlignUp(m_Reader.position, alignment) : m_Reader.position;
        uint32_t end = position + AlignUp(length, pieceAlignment);
        if (end > m_Reader.limit)
            HandleReadOverflow(position, end);
        if (bytes != nullptr)
            memcpy(bytes + offset, m_Reader.buffer + position, length);
        m_Reader.position = end;
        offset += length;
        m_Reader.boundary = m_Reader.base + m_Reader.position;
        m_ReaderPosition.store(m_Reader.boundary);
        if (m_Reader.writerWaiting.load() != 0)
            SendReadSignal();
    }

    m_Reader.boundary = m_Reader.base + m_Reader.position;
    m_ReaderPosition.store(m_Reader.boundary);
    if (signalMode == 1 || m_Reader.writerWaiting.load() != 0)
        SendReadSignal();
}

uint32_t ThreadedStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.position : m_Writer.capacity;
}

void ThreadedStreamBuffer::ResetWritePosition()
{
    m_Writer.position = 0;
    m_WriterPosition.store(0);
}
