// A range of a file as a video's bytes, and the process-wide pool of read buffers with its trim
// timer.
#include "Modules/Video/VideoDataProvider.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <vector>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// Reads a byte range of one file as if it were a whole file, and recycles the large buffers such
// reads can fill. The file provider keeps its cursor in file coordinates and converts at its
// edges, so callers see positions relative to the range. The pool sorts free buffers into
// power-of-two classes, each behind its own spin lock, while one atomic count of held buffers
// decides whether the trim timer runs. Release starts the timer when the count leaves zero, its
// ticks call Trim, and Trim or FreeAll stops it once nothing is held.
VideoDataFileProvider::VideoDataFileProvider() : m_Path(kMemVideo) {}

VideoDataFileProvider::~VideoDataFileProvider() { ReleaseFile(); }

void VideoDataFileProvider::ReleaseFile()
{
    if (m_File == nullptr)
        return;
    (void)m_File->Close();
    VELTO_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

// Drops the earlier file first, so a provider can be initialised again. After a failure the size
// is 0 and no file is open, which makes Read, ReadAt and Seek refuse.
bool VideoDataFileProvider::Init(const char* path, uint64_t offset, uint64_t size)
{
    ReleaseFile();
    m_Size = 0;
    m_File = VELTO_NEW(File, kMemVideo);
    if (m_File == nullptr || path == nullptr)
        return false;
    const core::string absolute = PathToAbsolutePath(core::string(path));
    if (!m_File->Open(absolute, kFileOpenRead, 0))
        return false;
    if (size == 0)
    {
        const uint64_t length = m_File->GetFileLength();
        // With a 1000-byte file and offset 200 the range is 800 bytes; an offset at or past the
        // end gives an empty range instead of wrapping round. An explicit size is not checked
        // against the file's length.
        size = length > offset ? length - offset : 0;
    }
    m_Size = size;
    m_Offset = offset;
    m_Path = absolute;
    m_Position = offset;
    (void)m_File->ReadAt(m_Position, nullptr, 0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t size, void* buffer)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return 0;
    const uint64_t end = m_Offset + m_Size;
    // The cursor may stand past the end after a Seek, so it is compared before subtracting. For a
    // range of 200 to 1000 and a cursor at 950, a request for 100 bytes is cut to 50.
    const uint64_t left = m_Position >= end ? 0 : end - m_Position;
    const uint64_t got = left == 0 ? 0 : m_File->ReadAt(m_Position, buffer, std::min(size, left));
    m_Position += got;
    return got;
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return 0;
    const uint64_t left = position >= m_Size ? 0 : m_Size - position;
    const uint64_t got = left == 0 ? 0 : m_File->ReadAt(m_Offset + position, buffer, std::min(size, left));
    // This read moves the shared cursor too: a following Read continues after these bytes. A
    // position outside the range leaves the cursor alone.
    if (left != 0)
        m_Position = m_Offset + position + got;
    return got;
}

// The target is not held to the range: seeking past the end succeeds, and the next Read returns 0.
bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return false;
    m_Position = m_Offset + position;
    (void)m_File->ReadAt(m_Position, nullptr, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    if (m_File == nullptr)
        return 0;
    return m_Position - m_Offset;
}

namespace
{
    // A class's lock word: taken by compare-exchange, with the processor's yield hint between tries.
    class VideoPoolSpinLock
    {
    public:
        explicit VideoPoolSpinLock(std::atomic<int>& word) : m_Word(word)
        {
            int expected = 0;
            while (!m_Word.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            {
                // A failed exchange writes the value it saw into expected. Without the reset the
                // next try would compare against 1 and "take" a lock another thread holds.
                expected = 0;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#elif defined(__aarch64__)
                asm volatile("yield");
#endif
            }
        }
        ~VideoPoolSpinLock() { m_Word.store(0, std::memory_order_release); }
        VideoPoolSpinLock(const VideoPoolSpinLock&) = delete;
        VideoPoolSpinLock& operator=(const VideoPoolSpinLock&) = delete;

    private:
        std::atomic<int>& m_Word;
    };

    // The kit's one-second timer source as the pool's timer.
    struct VideoPoolKitTimer : VideoReadBufferPool::Timer
    {
        explicit VideoPoolKitTimer(std::function<void()> tick)
        {
            source = MKTimerSource::create(MKDispatchQueue::kGlobalBackground, 1000000000ull, 1000000000ull, std::move(tick));
            source->resume();
        }
        // Destroying the object is how the pool stops its ticks; UpdateTimer has no separate stop
        // call.
        ~VideoPoolKitTimer() override { source->cancel(); }
        MKTimerSourceRef source;
    };
}

namespace
{
    // The process's pool: made by the runtime's start-up (or by the first use before it) and
    // destroyed by its clean-up.
    std::atomic<VideoReadBufferPool*> s_VideoReadBufferPool{nullptr};

    VideoReadBufferPool* VideoPoolCreate()
    {
        VideoReadBufferPool* pool = s_VideoReadBufferPool.load();
        if (pool != nullptr)
            return pool;
        VideoReadBufferPool* made = VELTO_NEW(VideoReadBufferPool, kMemVideo);
        // Two threads may both get here on first use. The loser's exchange loads the winner's
        // pointer into pool, so it deletes its own pool and returns the shared one.
        if (s_VideoReadBufferPool.compare_exchange_strong(pool, made))
            return made;
        VELTO_DELETE(made, kMemVideo);
        return pool;
    }

    void VideoPoolStartup(void*) { (void)VideoPoolCreate(); }
    void VideoPoolCleanup(void*)
    {
        // The pointer is cleared before the delete, so a later Get makes a new pool rather than
        // returning the destroyed one.
        if (VideoReadBufferPool* pool = s_VideoReadBufferPool.exchange(nullptr))
            VELTO_DELETE(pool, kMemVideo);
    }

    RegisterRuntimeInitializeAndCleanup s_VideoPoolRegistration(&VideoPoolStartup, &VideoPoolCleanup, kRuntimeInitOrderDefault);
}

VideoReadBufferPool& VideoReadBufferPool::Get() { return *VideoPoolCreate(); }

VideoReadBufferPool::VideoReadBufferPool() = default;

VideoReadBufferPool::~VideoReadBufferPool() { FreeAll(); }

int VideoReadBufferPool::SizeClass(uint64_t bytes)
{
    if (bytes <= kSmallestBuffer)
        return 0;
    // floor(log2(n - 1)) - 16 on 32 bits: 131073 .. 262144 is class 1.
    const uint32_t below = uint32_t(std::min<uint64_t>(bytes - 1, 0xffffffffu));
    // For 262145 bytes, below is 262144 with bit width 19, giving class 2, whose buffers hold
    // 524288 bytes.
    const int cls = int(std::bit_width(below)) - 1 - 16;
    return std::clamp(cls, 0, kClassCount - 1);
}

void* VideoReadBufferPool::Allocate(uint64_t bytes)
{
    const int cls = SizeClass(std::max<uint64_t>(bytes, 1));
    {
        VideoPoolSpinLock lock(m_Classes[cls].lock);
        std::deque<Entry>& entries = m_Classes[cls].entries;
        if (!entries.empty())
        {
            // Taking the newest entry keeps the queue ordered oldest first, which Trim relies on,
            // and lets surplus buffers age at the front. A reused buffer still holds its old
            // contents.
            void* buffer = entries.back().buffer;
            entries.pop_back();
            m_Held.fetch_sub(1, std::memory_order_seq_cst);
            return buffer;
        }
    }
    // The whole class size is allocated, not the request, so the buffer can later serve any
    // request of its class: 100000 bytes get 131072.
    return VELTO_MALLOC_ALIGNED(kMemVideo, ClassBytes(cls), 16);
}

// The byte count must fall in the same class as the one given to Allocate, since it alone picks
// the queue the buffer joins.
void VideoReadBufferPool::Release(void* buffer, uint64_t bytes)
{
    if (buffer == nullptr)
        return;
    const int cls = SizeClass(std::max<uint64_t>(bytes, 1));
    {
        VideoPoolSpinLock lock(m_Classes[cls].lock);
        m_Classes[cls].entries.push_back(Entry{buffer, 0});
    }
    // Only the step from 0 to 1 can need a new timer, so other releases skip the timer lock.
    if (m_Held.fetch_add(1, std::memory_order_seq_cst) + 1 == 1)
        UpdateTimer();
}

void VideoReadBufferPool::Trim()
{
    for (int cls = 0; cls < kClassCount; ++cls)
    {
        std::vector<void*> toFree;
        {
            VideoPoolSpinLock lock(m_Classes[cls].lock);
            std::deque<Entry>& entries = m_Classes[cls].entries;
            if (entries.empty())
                continue;
            int32_t bar = 10 - int32_t(entries.size());
            size_t taken = 0;
            // The more buffers a class holds, the sooner they go. A lone buffer has bar 9 and is
            // freed at age 10, on its eleventh tick; with twelve held, bar starts at -2 and the
            // oldest goes at age 2. Each one freed raises the bar for the next.
            while (taken < entries.size() && entries[taken].age > std::max(bar, 1))
            {
                toFree.push_back(entries[taken].buffer);
                m_Held.fetch_sub(1, std::memory_order_seq_cst);
                ++bar;
                ++taken;
            }
            entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(taken));
            for (Entry& entry : entries)
                ++entry.age;
        }
        // Freed after the spin lock is released, so threads wanting this class don't spin through
        // the deallocations.
        for (void* buffer : toFree)
            VELTO_FREE(kMemVideo, buffer);
    }
    // Allocate may have emptied the pool without touching the timer; the next tick notices here.
    if (m_Held.load() == 0)
        UpdateTimer();
}

void VideoReadBufferPool::UpdateTimer()
{
    std::unique_ptr<Timer> stopped;
    {
        SimpleLock::AutoLock lock(m_TimerLock);
        // The count is read again under the lock because it may have changed since the caller
        // looked.
        if (m_Held.load() >= 1 && !m_Timer)
        {
            auto tick = [this] { Trim(); };
            m_Timer = m_TimerFactory ? m_TimerFactory(tick) : std::make_unique<VideoPoolKitTimer>(tick);
        }
        else if (m_Held.load() < 1 && m_Timer)
            stopped = std::move(m_Timer);
    }
    // Stopped outside the lock: the kit's timer waits for its ticker, which may be queuing a tick.
    stopped.reset();
}

int32_t VideoReadBufferPool::HeldInClass(int sizeClass) const
{
    if (sizeClass < 0 || sizeClass >= kClassCount)
        return 0;
    VideoPoolSpinLock lock(const_cast<std::atomic<int>&>(m_Classes[sizeClass].lock));
    return int32_t(m_Classes[sizeClass].entries.size());
}

bool VideoReadBufferPool::TimerRunning() const
{
    SimpleLock::AutoLock lock(const_cast<SimpleLock&>(m_TimerLock));
    return m_Timer != nullptr;
}

void VideoReadBufferPool::SetTimerFactoryForTests(TimerFactory factory)
{
    std::unique_ptr<Timer> old;
    {
        SimpleLock::AutoLock lock(m_TimerLock);
        old = std::move(m_Timer);
        m_TimerFactory = std::move(factory);
    }
    old.reset();
    // Buffers already held still need trimming, so a timer from the new factory starts at once.
    if (m_Held.load() >= 1)
        UpdateTimer();
}

void VideoReadBufferPool::FreeAll()
{
    for (int cls = 0; cls < kClassCount; ++cls)
    {
        std::deque<Entry> entries;
        {
            VideoPoolSpinLock lock(m_Classes[cls].lock);
            entries.swap(m_Classes[cls].entries);
        }
        for (const Entry& entry : entries)
        {
            VELTO_FREE(kMemVideo, entry.buffer);
            m_Held.fetch_sub(1, std::memory_order_seq_cst);
        }
    }
    // The tick captures this pool, so the destructor depends on this call to drop the timer.
    UpdateTimer();
}
