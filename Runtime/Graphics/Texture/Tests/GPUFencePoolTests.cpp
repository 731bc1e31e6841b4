#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"

namespace
{
    // A device whose fences pass unless their handle is listed as still in flight; it keeps the
    // handles it was asked to release.
    class FencePoolDevice : public TestGfxDevice
    {
    public:
        FencePoolDevice() : TestGfxDevice(8) {}
        std::set<GfxGPUFence> inFlight;
        std::vector<GfxGPUFence> released;
        bool HasGPUFencePassed(GfxGPUFence fence) override { return inFlight.count(fence) == 0; }
        void ReleaseGPUFence(GfxGPUFence fence) override { released.push_back(fence); }
    };

    class GPUFencePoolTests : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            SetGfxDeviceForTests(&device);
            CreateGPUFencePool();
            pool = GetGPUFencePool();
            ASSERT_NE(nullptr, pool);
        }
        void TearDown() override
        {
            DestroyGPUFencePool();
            EXPECT_EQ(nullptr, GetGPUFencePool());
            SetGfxDeviceForTests(nullptr);
        }
        // A holder besides the pending list, as a device keeps one while it uses the record.
        static void Hold(GfxGPUFenceRecord* record) { __atomic_add_fetch(&record->refCount, 1, __ATOMIC_ACQ_REL); }

        FencePoolDevice device;
        GPUFencePool* pool = nullptr;
    };

    TEST_F(GPUFencePoolTests, APassedRecordAdvancesAtTheNextUpdateAndIsFreeOnceItsHolderReleasesIt)
    {
        GfxGPUFenceRecord* record = AcquireGPUFence(*pool);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(1, record->refCount);
        EXPECT_EQ(1, record->version);
        EXPECT_EQ(0u, record->handle);
        Hold(record);
        record->handle = 7;

        UpdateGPUFences(*pool);
        EXPECT_EQ(2, record->version);
        EXPECT_EQ(1, record->refCount);
        EXPECT_TRUE(device.released.empty());
        // Still held: the free list hands out another record, and the next update leaves this one be.
        GfxGPUFenceRecord* other = AcquireGPUFence(*pool);
        EXPECT_NE(record, other);
        UpdateGPUFences(*pool);
        EXPECT_EQ(2, record->version);
        EXPECT_EQ(2, other->version);

        ReleaseGPUFence(*record);
        EXPECT_EQ(0, record->refCount);
        EXPECT_EQ(0u, record->handle);
        EXPECT_EQ(std::vector<GfxGPUFence>{7}, device.released);
        // Free again: the next acquire takes it off the top of the free list, version kept.
        EXPECT_EQ(record, AcquireGPUFence(*pool));
        EXPECT_EQ(2, record->version);
    }

    TEST_F(GPUFencePoolTests, AFenceInFlightStaysPendingAcrossUpdatesUntilItPasses)
    {
        GfxGPUFenceRecord* slow = AcquireGPUFence(*pool);
        GfxGPUFenceRecord* fast = AcquireGPUFence(*pool);
        slow->handle = 1;
        fast->handle = 2;
        device.inFlight = {1};
        for (int update = 0; update < 3; ++update)
            UpdateGPUFences(*pool);
        EXPECT_EQ(1, slow->version);
        EXPECT_EQ(1, slow->refCount);
        EXPECT_EQ(2, fast->version);
        EXPECT_EQ(0, fast->refCount);
        EXPECT_EQ(std::vector<GfxGPUFence>{2}, device.released);

        // The passed record is reused; acquired while the other is pending, both are walked by the
        // same next update.
        GfxGPUFenceRecord* late = AcquireGPUFence(*pool);
        EXPECT_EQ(fast, late);
        late->handle = 3;
        device.inFlight.clear();
        UpdateGPUFences(*pool);
        EXPECT_EQ(2, slow->version);
        EXPECT_EQ(3, late->version);
        EXPECT_EQ((std::vector<GfxGPUFence>{2, 3, 1}), device.released);  // each passed fence once
    }

    TEST_F(GPUFencePoolTests, MoreThanThirtyTwoOutstandingRecordsGrowThePoolAndAreAllReused)
    {
        std::set<GfxGPUFenceRecord*> first;
        for (int i = 0; i < 40; ++i)
            first.insert(AcquireGPUFence(*pool));
        EXPECT_EQ(40u, first.size());
        for (GfxGPUFenceRecord* record : first)
            EXPECT_EQ(1, record->refCount);

        UpdateGPUFences(*pool);
        std::set<GfxGPUFenceRecord*> second;
        for (int i = 0; i < 40; ++i)
            second.insert(AcquireGPUFence(*pool));
        EXPECT_EQ(first, second);  // the grown records went back to the free list, none were lost
    }

    TEST(GPUFencePoolLifetime, ThePoolIsMadeOnceAndFreesPendingRecordsWithIt)
    {
        DestroyGPUFencePool();  // without a pool: nothing
        CreateGPUFencePool();
        GPUFencePool* pool = GetGPUFencePool();
        ASSERT_NE(nullptr, pool);
        CreateGPUFencePool();
        EXPECT_EQ(pool, GetGPUFencePool());
        // Pending records go with the pool (the sanitizer build reports a leak otherwise).
        (void)AcquireGPUFence(*pool);
        DestroyGPUFencePool();
        EXPECT_EQ(nullptr, GetGPUFencePool());
    }
}
