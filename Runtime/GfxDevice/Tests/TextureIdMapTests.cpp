/*
 * Checks the process-wide texture id map: growth, shrinking, in-place values, removal,
 * registration through a device and lookups from other threads. A resize replaces the table and
 * hands the old one to the end-of-frame service, so the fixture installs its own queue there and a
 * test ends a frame by calling Step. The global pointer to that queue must be set before the map
 * can retire a table and stay set until the queue is drained.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

namespace
{
    TextureID ID(uint32_t value)
    {
        TextureID id;
        id.id = value;
        return id;
    }

    // A two-queue end-of-frame double with the player's semantics: work queued for the next frame
    // runs at the second step.
    struct EndOfFrameDouble
    {
        struct Work
        {
            void (*run)(void*);
            void* data;
        };
        // The queue at index current runs at the next Step, the other one at the Step after it.
        std::vector<Work> queues[2];
        int current = 0;

        void Step()
        {
            std::vector<Work> due;
            // The due work is moved out and current is flipped before anything runs, so a callback
            // may queue more work without disturbing the loop.
            due.swap(queues[current]);
            current ^= 1;
            for (const Work& work : due)
                work.run(work.data);
        }
        size_t Pending() const { return queues[0].size() + queues[1].size(); }
    };
    // Global because QueueDouble is installed as a plain function pointer and cannot carry the
    // fixture with it.
    EndOfFrameDouble* s_EndOfFrame = nullptr;

    // With current at 0, next-frame work goes to queue 1: the first Step empties queue 0 and makes
    // 1 current, and the second Step runs the work.
    void QueueDouble(void (*run)(void*), void* data, bool nextFrame)
    {
        s_EndOfFrame->queues[nextFrame ? s_EndOfFrame->current ^ 1 : s_EndOfFrame->current].push_back({run, data});
    }

    class TextureIdMapTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_EndOfFrame = &m_EndOfFrame;
            // Starts from the installed services and replaces one entry, so the others stay as
            // they were.
            GfxDeviceServices services = GetGfxDeviceServices();
            services.queueEndOfFrameCallback = &QueueDouble;
            InstallGfxDeviceServices(services);
            TextureIdMap::Create();
        }
        void TearDown() override
        {
            TextureIdMap::Destroy();
            // One Step runs one queue, so work for the next frame needs another round; the global
            // is cleared only after the last callback.
            while (m_EndOfFrame.Pending() != 0)
                m_EndOfFrame.Step();
            s_EndOfFrame = nullptr;
        }
        EndOfFrameDouble m_EndOfFrame;
    };
}

TEST_F(TextureIdMapTest, GrowsAtTheSeventeenthEntryAndFreesTheOldTableTwoFramesLater)
{
    TextureIdCache* map = TextureIdMap::Get();
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(32u, map->GetBucketCount());
    EXPECT_EQ(16u, map->GetEnlargeThreshold());
    EXPECT_EQ(6u, map->GetShrinkThreshold());

    for (uint32_t i = 1; i <= 16; ++i)
        ASSERT_NE(nullptr, TextureIdMap::Update(ID(i), 1000 + i));
    EXPECT_EQ(32u, map->GetBucketCount());
    EXPECT_EQ(0u, m_EndOfFrame.Pending());

    // Sixteen entries fit the threshold of 16; the 17th doubles the table, and the returned
    // address must already hold its value there.
    uint64_t* stored = TextureIdMap::Update(ID(17), 1017);
    EXPECT_EQ(1017u, *stored);
    EXPECT_EQ(64u, map->GetBucketCount());
    EXPECT_EQ(17u, map->GetLiveCount());
    ASSERT_EQ(1u, m_EndOfFrame.Pending());
    m_EndOfFrame.Step();
    EXPECT_EQ(1u, m_EndOfFrame.Pending());  // the retired table survives the first step
    m_EndOfFrame.Step();
    EXPECT_EQ(0u, m_EndOfFrame.Pending());

    // On a miss Find returns the address it was given, so the tests compare pointers with &none
    // and not values.
    const uint64_t none = 0;
    for (uint32_t i = 1; i <= 17; ++i)
    {
        const uint64_t* found = TextureIdMap::Find(ID(i), &none);
        ASSERT_NE(&none, found) << i;
        EXPECT_EQ(1000u + i, *found);
    }
}

TEST_F(TextureIdMapTest, UpdateKeepsPresentValuesAndZeroReadsAsAbsent)
{
    const uint64_t none = 0;
    EXPECT_EQ(&none, TextureIdMap::Find(ID(5), &none));  // empty map
    uint64_t* first = TextureIdMap::Update(ID(5), 50);
    uint64_t* again = TextureIdMap::Update(ID(5), 51);
    EXPECT_EQ(first, again);
    EXPECT_EQ(50u, *again);
    *again = 52;  // callers change a present record in place
    EXPECT_EQ(52u, *TextureIdMap::Find(ID(5), &none));

    (void)TextureIdMap::Update(ID(6), 0);
    EXPECT_EQ(&none, TextureIdMap::Find(ID(6), &none));

    TextureIdMap::Remove(ID(99));  // absent: nothing
    TextureIdMap::Remove(ID(5));
    EXPECT_EQ(&none, TextureIdMap::Find(ID(5), &none));
    // Find hides id 6 because its value is zero, but the entry still has to be removed for the
    // live count to reach zero.
    TextureIdMap::Remove(ID(6));
    EXPECT_EQ(0u, TextureIdMap::Get()->GetLiveCount());
    EXPECT_EQ(&none, TextureIdMap::Find(ID(6), &none));
}

TEST_F(TextureIdMapTest, RemovedBucketsAreReusedAndManyRemovalsShrinkTheTable)
{
    TextureIdCache* map = TextureIdMap::Get();
    (void)TextureIdMap::Update(ID(1), 11);
    (void)TextureIdMap::Update(ID(2), 22);
    TextureIdMap::Remove(ID(1));
    // A removed bucket keeps a mark and still counts as occupied, so occupied stays 2 while one of
    // the two is deleted.
    EXPECT_EQ(1u, map->GetDeletedCount());
    EXPECT_EQ(2u, map->GetOccupiedCount());
    (void)TextureIdMap::Update(ID(1), 12);
    // Adding the id again takes over the marked bucket instead of a fresh one, so occupied does
    // not rise to 3.
    EXPECT_EQ(0u, map->GetDeletedCount());
    EXPECT_EQ(2u, map->GetOccupiedCount());

    for (uint32_t i = 3; i <= 200; ++i)
        (void)TextureIdMap::Update(ID(i), i);
    // Ids 1 and 2 and 198 new ones make 200 live entries; at the half-full limit seen with 32
    // buckets, 256 would take only 128, hence 512.
    EXPECT_EQ(512u, map->GetBucketCount());
    for (uint32_t i = 3; i <= 200; ++i)
        TextureIdMap::Remove(ID(i));
    EXPECT_EQ(512u, map->GetBucketCount());  // removals only mark buckets
    (void)TextureIdMap::Update(ID(300), 300);
    // The insertion is what rebuilds the table: with only ids 1, 2 and 300 live, it drops to 32
    // buckets and the deleted marks disappear.
    EXPECT_EQ(32u, map->GetBucketCount());
    EXPECT_EQ(3u, map->GetLiveCount());
    EXPECT_EQ(0u, map->GetDeletedCount());
    const uint64_t none = 0;
    EXPECT_EQ(12u, *TextureIdMap::Find(ID(1), &none));
    EXPECT_EQ(22u, *TextureIdMap::Find(ID(2), &none));
    EXPECT_EQ(300u, *TextureIdMap::Find(ID(300), &none));
    EXPECT_EQ(&none, TextureIdMap::Find(ID(150), &none));
}

// The device writes to the same map the fixture created, so the namespace functions see its
// registrations.
TEST_F(TextureIdMapTest, NativeTexturesRegisterThroughTheDevice)
{
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    const uint64_t none = 0;
    device.RegisterNativeTexture(ID(40), 0x1234);
    EXPECT_EQ(0x1234u, *TextureIdMap::Find(ID(40), &none));
    device.UnregisterNativeTexture(ID(40));
    EXPECT_EQ(&none, TextureIdMap::Find(ID(40), &none));
}

// Readers on other threads must keep finding every stable id with its own value while the writer
// grows and shrinks the table (retired tables wait for end-of-frame steps, run after the readers).
TEST_F(TextureIdMapTest, ReadersFindEveryPresentIdWhileTheWriterGrowsAndShrinks)
{
    const uint32_t kStable = 8;
    // Both halves carry the id, for instance 0x300000003 for id 3, so a half-written value or
    // another id's value fails the comparison.
    for (uint32_t i = 1; i <= kStable; ++i)
        (void)TextureIdMap::Update(ID(i), ((uint64_t)i << 32) | i);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto reader = [&]() {
        const uint64_t none = 0;
        while (!stop.load())
        {
            for (uint32_t i = 1; i <= kStable; ++i)
            {
                const uint64_t* found = TextureIdMap::Find(ID(i), &none);
                if (found == &none || *found != (((uint64_t)i << 32) | i))
                    failures.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back(reader);

    for (int round = 0; round < 200; ++round)
    {
        // Ids differ from round to round, 100 to 199 and then 1100 to 1199; with the stable eight,
        // a round peaks at 108 live entries, well past the first threshold.
        for (uint32_t i = 100; i < 200; ++i)
            (void)TextureIdMap::Update(ID(i + round * 1000u), i);
        for (uint32_t i = 100; i < 200; ++i)
            TextureIdMap::Remove(ID(i + round * 1000u));
    }
    // The readers loop until they see this, so it has to come before the joins.
    stop.store(true);
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(0, failures.load());
    // No Step ran during the test, so retired tables are still waiting; zero here would mean that
    // the table was not replaced under the readers.
    EXPECT_GT(m_EndOfFrame.Pending(), 0u);
}
