#pragma once
// The bytes of a video stored inside a larger file: a data provider reads a range of a file, and a
// process-wide pool lends the read buffers the custom scheme's answers are made of, freeing idle
// buffers on a one-second tick.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "Platform/MediaKit/MKDispatch.h"
#include "Runtime/Threads/SimpleLock.h"
#include "Runtime/Utilities/CoreString.h"

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() = default;
    [[nodiscard]] virtual bool Init(const char* path, uint64_t offset, uint64_t size) = 0;
    // At the current position, which advances.
    virtual uint64_t Read(uint64_t size, void* buffer) = 0;
    // At the position relative to the range.
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    [[nodiscard]] virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    ~VideoDataFileProvider() override;
    VideoDataFileProvider(const VideoDataFileProvider&) = delete;
    VideoDataFileProvider& operator=(const VideoDataFileProvider&) = delete;

    // A size of 0 reaches to the end of the file.
    [[nodiscard]] bool Init(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    [[nodiscard]] bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;
    const core::string& GetPath() const { return m_Path; }

private:
    void ReleaseFile();
    File* m_File = nullptr;
    core::string m_Path;
    uint64_t m_Size = 0;
    uint64_t m_Offset = 0;
    uint64_t m_Position = 0;  // relative to the file's start
};

class VideoReadBufferPool
{
public:
    static constexpr int kClassCount = 8;
    static constexpr uint64_t kSmallestBuffer = 131072;
    static constexpr uint64_t kLargestBuffer = 16777216;

    static VideoReadBufferPool& Get();
    // The class of a byte count of at least 1: 0 up to 128 KiB, 7 for 8 MiB + 1 to 16 MiB.
    static int SizeClass(uint64_t bytes);
    static uint64_t ClassBytes(int sizeClass) { return uint64_t(1) << (sizeClass + 17); }

    void* Allocate(uint64_t bytes);
    void Release(void* buffer, uint64_t bytes);
    // One tick of the trim timer.
    void Trim();

    int32_t HeldCount() const { return m_Held.load(); }
    int32_t HeldInClass(int sizeClass) const;
    bool TimerRunning() const;

    // Tests drive the ticks themselves: the factory makes the timer (with the trim as its handler)
    // instead of the kit's one-second timer source; null goes back to the kit's.
    struct Timer
    {
        virtual ~Timer() = default;
    };
    using TimerFactory = std::function<std::unique_ptr<Timer>(std::function<void()> tick)>;
    void SetTimerFactoryForTests(TimerFactory factory);
    // Frees every held buffer and stops the timer.
    void FreeAll();

    VideoReadBufferPool();
    ~VideoReadBufferPool();

private:
    struct Entry
    {
        void* buffer;
        int32_t age;
    };
    struct SizeClassQueue
    {
        std::deque<Entry> entries;
        std::atomic<int> lock{0};
    };
    void UpdateTimer();

    SizeClassQueue m_Classes[kClassCount];
    std::atomic<int32_t> m_Held{0};
    SimpleLock m_TimerLock;
    std::unique_ptr<Timer> m_Timer;
    TimerFactory m_TimerFactory;
};
