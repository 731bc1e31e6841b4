/*
 * Drives ThreadedStreamBuffer as a ring between a writer and a reader, as a growable recording,
 * and as a read-only replay of recorded bytes. Values go in through WriteValueType,
 * WriteStreamingData, or GetWriteDataPointer followed by a submit, and the reading side repeats
 * the same sequence of sizes and alignments to get them back. Threaded tests run one side in the
 * static Run of a local struct and the other in the test body. The hooks report into file-wide
 * atomics, so a test resets the ones it relies on before it starts its thread.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/Tests/ThreadTestUtility.h"

using testutil::WaitUntil;

namespace
{
    // Sixteen bytes, larger than the 4-byte values around it, so it brings out padding and the
    // wrap at the end of the ring.
    struct Wide
    {
        uint64_t a, b;
    };

    // The content depends only on size and seed, so writer and reader can each build the same blob
    // without sharing memory. With seed 3, byte 0 is 21 >> 3 = 2 and byte 1 is 152 >> 3 = 19.
    std::vector<unsigned char> MakeBlob(size_t size, unsigned seed)
    {
        std::vector<unsigned char> blob(size);
        for (size_t i = 0; i < size; ++i)
            blob[i] = (unsigned char)((i * 131u + seed * 7u) >> 3);
        return blob;
    }

    // The hooks are plain functions; these record what they saw.
    std::atomic<int> s_IdleCalls{0};
    // Holds -1 until a reader goes to sleep, which no real count can equal.
    std::atomic<int> s_IdleCallsWhenSleeping{-1};
    std::atomic<int> s_ReaderWaitEvents{0};
    std::atomic<bool> s_ReaderSleeping{false};
    std::atomic<bool> s_WriterSleeping{false};
    std::atomic<int> s_WriterWaits{0};

    void CountIdle() { s_IdleCalls.fetch_add(1); }
    void ReaderWaits(bool waiting)
    {
        s_ReaderWaitEvents.fetch_add(1);
        if (waiting)
            s_IdleCallsWhenSleeping = s_IdleCalls.load();
        // Stored last: a test waits for this flag and then reads the idle count, which must
        // already be in place.
        s_ReaderSleeping = waiting;
    }
    void WriterWaits(bool waiting)
    {
        // Counts only the start of a wait, so one sleep and its wake-up add one, not two.
        if (waiting)
            s_WriterWaits.fetch_add(1);
        s_WriterSleeping = waiting;
    }
}

TEST(ThreadedStreamBuffer, CreationSetsModeSizesAndInPlaceLimit)
{
    ThreadedStreamBuffer threaded(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    EXPECT_EQ(ThreadedStreamBuffer::kModeThreaded, threaded.GetMode());
    EXPECT_EQ(1024u, threaded.GetCurrentSize());
    // A threaded ring takes at most half its size in place, here 1024 / 2 = 512. The growable
    // stream below reports the largest signed 32-bit value instead, as it can enlarge its buffer.
    EXPECT_EQ(512u, threaded.GetMaxInPlaceSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(threaded.GetBuffer()) % 64);

    ThreadedStreamBuffer growable(ThreadedStreamBuffer::kModeGrowable, 0, kMemThread);
    EXPECT_EQ(2147483647u, growable.GetMaxInPlaceSize());
    EXPECT_EQ(0u, growable.GetCurrentSize());

    // Made without a mode, the stream is read-only until Create gives it one, and Reset takes it
    // back to that state with no buffer.
    ThreadedStreamBuffer later(kMemThread);
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, later.GetMode());
    later.Create(ThreadedStreamBuffer::kModeThreaded, 256);
    EXPECT_EQ(128u, later.GetMaxInPlaceSize());
    later.Reset();
    EXPECT_EQ(ThreadedStreamBuffer::kModeReadOnly, later.GetMode());
    EXPECT_EQ(nullptr, later.GetBuffer());
}

TEST(ThreadedStreamBuffer, GrowableModeStartsAt4096AndDoubles)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeGrowable, 0, kMemThread);
    stream.WriteValueType<uint32_t>(1);
    EXPECT_EQ(4096u, stream.GetCapacity());
    EXPECT_EQ(4u, stream.GetCurrentSize());
    for (uint32_t i = 2; i <= 1024; ++i)
        stream.WriteValueType<uint32_t>(i); // exactly 4,096 bytes: no growth yet
    EXPECT_EQ(4096u, stream.GetCapacity());
    // The 1,025th value needs bytes 4,096 to 4,099, just past the end, so the capacity doubles
    // once.
    stream.WriteValueType<uint32_t>(1025);
    EXPECT_EQ(8192u, stream.GetCapacity());
    // One blob much larger than twice the capacity grows straight to what it needs.
    std::vector<unsigned char> blob = MakeBlob(40000, 3);
    // The size goes in front of the blob because the replay has to know how many bytes to ask for.
    // By then 4,104 bytes are in use, and the 40,000 to come exceed even the doubled capacity of
    // 16,384.
    stream.WriteValueType<uint32_t>(uint32_t(blob.size()));
    stream.WriteStreamingData(blob.data(), uint32_t(blob.size()), 0, 4, 100000);
    EXPECT_GE(stream.GetCapacity(), 40000u);
    uint32_t recorded = stream.GetCurrentSize();

    // Replay through a read-only stream over the recorded bytes.
    ThreadedStreamBuffer replay(stream.GetBuffer(), recorded);
    for (uint32_t i = 1; i <= 1025; ++i)
        ASSERT_EQ(i, replay.ReadValueType<uint32_t>());
    uint32_t size = replay.ReadValueType<uint32_t>();
    ASSERT_EQ(blob.size(), size);
    std::vector<unsigned char> back(size);
    // Uses the same size, alignment and last argument as the write, so that both sides step
    // through the bytes alike.
    replay.ReadStreamingData(back.data(), size, 0, 4, 100000);
    EXPECT_EQ(blob, back);
    // Ending exactly at the recorded size shows that the replay skipped the same padding as the
    // recording and left nothing unread.
    EXPECT_EQ(recorded, replay.GetReadPosition());

    // Rewound, it records again from the start and keeps its capacity.
    uint32_t capacity = stream.GetCapacity();
    stream.ResetWritePosition();
    EXPECT_EQ(0u, stream.GetCurrentSize());
    stream.WriteValueType<uint32_t>(77);
    EXPECT_EQ(capacity, stream.GetCapacity());
}

TEST(ThreadedStreamBuffer, AValueThatDoesNotFitWrapsAndLeavesTheTailEmpty)
{
    // One thread plays both sides; the reader always frees space before the writer needs it.
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64, kMemThread);
    for (uint32_t i = 0; i < 13; ++i)
        ring.WriteValueType<uint32_t>(100 + i); // 52 bytes
    EXPECT_EQ(52u, ring.GetWritePosition());
    for (uint32_t i = 0; i < 13; ++i)
        ASSERT_EQ(100 + i, ring.ReadValueType<uint32_t>());

    ring.WriteValueType<Wide>(Wide{0x1111, 0x2222}); // 52 + 16 > 64: starts again at 0
    EXPECT_EQ(64u + 16u, ring.GetWritePosition());   // the 12 bytes of tail were skipped
    Wide wide = ring.ReadValueType<Wide>();
    EXPECT_EQ(0x1111u, wide.a);
    EXPECT_EQ(0x2222u, wide.b);
    // Positions keep counting past the end of the ring instead of returning to 0. Here 80 means
    // one full lap of 64 plus 16 bytes, so the next byte lies at offset 16. The reader has to skip
    // the same 12 tail bytes as the writer to arrive at the same number.
    EXPECT_EQ(64u + 16u, ring.GetReadPosition());
}

TEST(ThreadedStreamBuffer, BlobsLargerThanTheRingPassInPiecesBetweenThreads)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 256, kMemThread);
    // A constant with a constant initializer, which is why the local struct's static function can
    // use it without being handed a copy.
    const int kMessages = 200;
    struct Writer
    {
        ThreadedStreamBuffer* ring;
        static void* Run(void* userData)
        {
            ThreadedStreamBuffer* ring = static_cast<Writer*>(userData)->ring;
            for (int m = 0; m < kMessages; ++m)
            {
                ring->WriteValueType<uint32_t>(uint32_t(m));
                ring->WriteValueType<Wide>(Wide{uint64_t(m) * 3, ~uint64_t(m)});
                // Sizes run from 1 byte (m % 7 = 0) to 9,001 bytes (m % 7 = 6), so most blobs are
                // far larger than the 256-byte ring and can pass only while the reader keeps
                // draining it. The odd sizes also leave the position unaligned for the next
                // message.
                std::vector<unsigned char> blob = MakeBlob(size_t(m % 7) * 1500 + 1, unsigned(m));
                ring->WriteValueType<uint32_t>(uint32_t(blob.size()));
                // Derived from the message number so that the reader can work out the same
                // alignment; the two have to agree or the sides would skip different padding.
                uint32_t alignment = (m % 2) ? 16 : 4;
                ring->WriteStreamingData(blob.data(), uint32_t(blob.size()), m % 2, alignment, 4096);
            }
            return nullptr;
        }
    } writerState = {&ring};
    Thread writer;
    writer.Run(&Writer::Run, &writerState);

    for (int m = 0; m < kMessages; ++m)
    {
        ASSERT_EQ(uint32_t(m), ring.ReadValueType<uint32_t>());
        Wide wide = ring.ReadValueType<Wide>();
        ASSERT_EQ(uint64_t(m) * 3, wide.a);
        ASSERT_EQ(~uint64_t(m), wide.b);
        uint32_t size = ring.ReadValueType<uint32_t>();
        std::vector<unsigned char> expected = MakeBlob(size_t(m % 7) * 1500 + 1, unsigned(m));
        ASSERT_EQ(expected.size(), size);
        std::vector<unsigned char> blob(size);
        uint32_t alignment = (m % 2) ? 16 : 4;
        // Every fifth message is read with a null destination: its bytes are consumed but not
        // stored. The number check at the top of the next round then shows that the position is
        // still right.
        if (m % 5 == 4)
        {
            ring.ReadStreamingData(nullptr, size, 0, alignment, 4096); // skipped
            continue;
        }
        ring.ReadStreamingData(blob.data(), size, 0, alignment, 4096);
        ASSERT_EQ(expected, blob) << "message " << m;
    }
    writer.WaitForExit(false);
    // Equal positions after the join mean that everything published was also consumed, skipped
    // blobs included.
    EXPECT_EQ(ring.GetWritePosition(), ring.GetReadPosition());
}

TEST(ThreadedStreamBuffer, AReaderSleepsOnlyAfterSpinningAndWakesOnTheNextPublish)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 128, kMemThread);
    // The counters outlive each test, so a sleeping flag left over from an earlier one would end
    // the wait below too soon.
    s_IdleCalls = 0;
    s_IdleCallsWhenSleeping = -1;
    s_ReaderWaitEvents = 0;
    s_ReaderSleeping = false;
    // Both hooks are set before the reader starts, so none of its idle rounds or waits can be
    // missed.
    ring.SetReaderIdleHook(&CountIdle);
    ring.SetReaderWaitHook(&ReaderWaits);

    struct Reader
    {
        ThreadedStreamBuffer* ring;
        uint32_t value;
        static void* Run(void* userData)
        {
            Reader* self = static_cast<Reader*>(userData);
            self->value = self->ring->ReadValueType<uint32_t>();
            return nullptr;
        }
    } readerState = {&ring, 0};
    Thread reader;
    reader.Run(&Reader::Run, &readerState);

    WaitUntil([] { return s_ReaderSleeping.load(); });
    // The idle hook runs once per spin round, so the count saved on going to sleep must be exactly
    // the spin limit: fewer means it slept early, more that it spun on.
    EXPECT_EQ(ThreadedStreamBuffer::kSpinRounds, s_IdleCallsWhenSleeping.load());
    ring.WriteValueType<uint32_t>(4242);
    reader.WaitForExit(false);
    EXPECT_EQ(4242u, readerState.value);
    EXPECT_FALSE(s_ReaderSleeping.load());
    EXPECT_EQ(0, s_ReaderWaitEvents.load() % 2); // every "sleeping" was followed by "awake"
}

TEST(ThreadedStreamBuffer, BatchedSubmitsPublishAFullBatchOrForASleepingReader)
{
    // A threaded ring publishes once a batch is written; a growable one at every submit.
    struct Case
    {
        ThreadedStreamBuffer::Mode mode;
        uint32_t publishedAfter15, publishedAfter16;
    };
    // With 4-byte values and a batch of 64, fifteen submits make 60 bytes. The threaded ring holds
    // them back and shows 0, while the growable one shows 60. The sixteenth reaches 64 and both
    // show it.
    const Case cases[] = {{ThreadedStreamBuffer::kModeThreaded, 0, 64}, {ThreadedStreamBuffer::kModeGrowable, 60, 64}};
    for (const Case& c : cases)
    {
        ThreadedStreamBuffer ring(c.mode, 1024, kMemThread);
        for (uint32_t i = 0; i < 15; ++i)
        {
            *static_cast<uint32_t*>(ring.GetWriteDataPointer(4, 4)) = i;
            ring.WriteSubmitDataBatched(64);
        }
        EXPECT_EQ(c.publishedAfter15, ring.GetWritePosition()) << c.mode;
        *static_cast<uint32_t*>(ring.GetWriteDataPointer(4, 4)) = 15;
        ring.WriteSubmitDataBatched(64);
        EXPECT_EQ(c.publishedAfter16, ring.GetWritePosition()) << c.mode;
        *static_cast<uint32_t*>(ring.GetWriteDataPointer(4, 4)) = 16;
        // The plain submit publishes without regard to the batch: 17 values, 68 bytes, although
        // only 4 bytes came after the last full batch.
        ring.WriteSubmitData();
        EXPECT_EQ(68u, ring.GetWritePosition()) << c.mode;
    }

    // A reader that went to sleep on an empty ring gets the next value at once, batch or not.
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 1024, kMemThread);
    s_ReaderWaitEvents = 0;
    s_ReaderSleeping = false;
    ring.SetReaderWaitHook(&ReaderWaits);
    struct Reader
    {
        ThreadedStreamBuffer* ring;
        uint32_t value;
        static void* Run(void* userData)
        {
            Reader* self = static_cast<Reader*>(userData);
            self->value = self->ring->ReadValueType<uint32_t>();
            return nullptr;
        }
    } readerState = {&ring, 0};
    Thread reader;
    reader.Run(&Reader::Run, &readerState);
    WaitUntil([] { return s_ReaderSleeping.load(); });
    *static_cast<uint32_t*>(ring.GetWriteDataPointer(4, 4)) = 4242;
    // The batch of 4,096 is larger than the whole ring and just 4 bytes are pending, so only the
    // sleeping reader can be the reason for publishing now.
    ring.WriteSubmitDataBatched(4096);
    EXPECT_EQ(4u, ring.GetWritePosition());
    reader.WaitForExit(false);
    EXPECT_EQ(4242u, readerState.value);
}

TEST(ThreadedStreamBuffer, AWriterOnAFullRingSleepsUntilTheReaderMakesRoom)
{
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 128, kMemThread);
    s_WriterSleeping = false;
    s_WriterWaits = 0;
    ring.SetWriterWaitHook(&WriterWaits);
    const uint32_t kValues = 100; // 400 bytes through a 128-byte ring
    struct Writer
    {
        ThreadedStreamBuffer* ring;
        static void* Run(void* userData)
        {
            ThreadedStreamBuffer* ring = static_cast<Writer*>(userData)->ring;
            for (uint32_t i = 0; i < kValues; ++i)
                ring->WriteValueType<uint32_t>(i);
            return nullptr;
        }
    } writerState = {&ring};
    Thread writer;
    writer.Run(&Writer::Run, &writerState);

    // Nothing is read until the writer sleeps, which guarantees at least one wait. The ring holds
    // 128 / 4 = 32 values, so the writer is stuck on the 33rd.
    WaitUntil([] { return s_WriterSleeping.load(); });
    EXPECT_EQ(128u, ring.GetWritePosition()); // the ring is full, nothing was overwritten
    for (uint32_t i = 0; i < kValues; ++i)
        ASSERT_EQ(i, ring.ReadValueType<uint32_t>());
    writer.WaitForExit(false);
    EXPECT_GE(s_WriterWaits.load(), 1);
}

TEST(ThreadedStreamBuffer, AWriterWokenOnAFullRingWritesAnEighthOfTheRingBeforeItWaitsAgain)
{
    // The reader starts once the writer sleeps on the full ring and then hands back every value
    // on its own, with a little work per value; the writer is woken only once an eighth of the
    // ring beyond its value is free, so it waits at most once per 512 bytes it writes, never once
    // per value read (however fast or slow either side runs).
    const uint32_t kRing = 4096;
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, kRing, kMemThread);
    s_WriterSleeping = false;
    s_WriterWaits = 0;
    ring.SetWriterWaitHook(&WriterWaits);
    const uint32_t kValues = 20000;
    struct Writer
    {
        ThreadedStreamBuffer* ring;
        static void* Run(void* userData)
        {
            ThreadedStreamBuffer* ring = static_cast<Writer*>(userData)->ring;
            for (uint32_t i = 0; i < kValues; ++i)
                ring->WriteValueType<uint32_t>(i * 3u);
            return nullptr;
        }
    } writerState = {&ring};
    Thread writer;
    writer.Run(&Writer::Run, &writerState);

    WaitUntil([] { return s_WriterSleeping.load(); });
    // Mismatches are counted instead of ending the test, so the loop reads every value and the
    // writer can finish.
    uint32_t wrong = 0;
    // Volatile keeps the compiler from dropping the delay loop, whose result nobody uses.
    volatile uint32_t work = 0;
    for (uint32_t i = 0; i < kValues; ++i)
    {
        wrong += ring.ReadValueType<uint32_t>() != i * 3u ? 1 : 0;
        for (int step = 0; step < 500; ++step)
            work = work + 1;
    }
    writer.WaitForExit(false);
    EXPECT_EQ(0u, wrong);
    EXPECT_GE(s_WriterWaits.load(), 1);
    // One wait per eighth of the ring, 4096 / 8 = 512 bytes: 80,000 bytes written give 156 by
    // integer division, plus one for the first wait on the full ring, so 157 at most.
    EXPECT_LE(s_WriterWaits.load(), int(kValues * 4 / (kRing / 8) + 1));
}

TEST(ThreadedStreamBuffer, SidesThatPublishRarelyStillNeverWaitOnEachOther)
{
    // Records of three values through a 128-byte ring: the writer submits every 50th record only,
    // the reader releases every 64th only and marks the end of each record it has read. Each side
    // hands over what it holds when it would otherwise wait, and the reader's mark never gives back
    // the record it is still reading (its first value is checked after the last one is read).
    ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 128, kMemThread);
    const uint32_t kRecords = 3000;
    struct Writer
    {
        ThreadedStreamBuffer* ring;
        static void* Run(void* userData)
        {
            ThreadedStreamBuffer* ring = static_cast<Writer*>(userData)->ring;
            for (uint32_t i = 0; i < kRecords; ++i)
            {
                *static_cast<uint32_t*>(ring->GetWriteDataPointer(4, 4)) = i;
                *static_cast<Wide*>(ring->GetWriteDataPointer(sizeof(Wide), 8)) = Wide{uint64_t(i) * 5, ~uint64_t(i)};
                *static_cast<uint32_t*>(ring->GetWriteDataPointer(4 + (i % 3) * 8, 4)) = i ^ 0x5a5a5a5au;
                // A record takes at least 4 + 16 + 4 = 24 bytes, so fifty of them need over 1,200
                // and the 128-byte ring fills long before this submit is due. Only the handover on
                // waiting keeps things moving.
                if (i % 50 == 49)
                    ring->WriteSubmitData();
            }
            ring->WriteSubmitData();
            return nullptr;
        }
    } writerState = {&ring};

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // If the sides did block each other, the join below would never return. The watchdog therefore
    // ends the whole process after 120 seconds; _Exit does not promise to flush streams, hence the
    // explicit flush before it.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(120), [&] { return done; }))
        {
            std::fprintf(stderr, "the writer and the reader wait on each other\n");
            std::fflush(nullptr);
            std::_Exit(1);
        }
    });

    Thread writer;
    writer.Run(&Writer::Run, &writerState);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        // Has to come before the first read of a record: what lies before the mark may be handed
        // back while the later reads wait, what lies after it may not.
        ring.MarkReadBoundary();
        // Kept as a pointer, unlike the two copies below, so that the comparison looks at the
        // ring's memory after the last read and would notice if the writer had reused it.
        const uint32_t* first = static_cast<const uint32_t*>(ring.GetReadDataPointer(4, 4));
        const Wide wide = *static_cast<const Wide*>(ring.GetReadDataPointer(sizeof(Wide), 8));
        const uint32_t last = *static_cast<const uint32_t*>(ring.GetReadDataPointer(4 + (i % 3) * 8, 4));
        if (*first != i || wide.a != uint64_t(i) * 5 || wide.b != ~uint64_t(i) || last != (i ^ 0x5a5a5a5au))
            ++wrong;
        if (i % 64 == 63)
            ring.ReadReleaseData();
    }
    // 3,000 is not a multiple of 64, so records 2,944 to 2,999 never reach the release in the loop
    // and need this one for the positions to match.
    ring.ReadReleaseData();
    writer.WaitForExit(false);
    {
        // Changed under the mutex so that the watchdog cannot check the flag, miss the change and
        // then sleep through the notification.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(ring.GetWritePosition(), ring.GetReadPosition());
}
