/*
 * Tests two levels of vertex declaration lookup: a cache that keeps one declaration per distinct
 * layout, and the small most-recently-used caches of the device in front of it. A miss in front
 * goes to the device's virtual getter, which the test device counts and passes on to the recording
 * cache, where creations and destructions are counted. Layouts are compared by their content, not
 * by address.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
    // A channel layout as the device layer sees it: twelve (stream, offset, format, dimension) records.
    struct Layout
    {
        // Starts zeroed, so a channel that is not set has dimension 0 and counts as absent.
        alignas(8) uint8_t bytes[48] = {};
        // Returns the layout itself so that several channels can be set in one expression; channel
        // 3, for example, fills bytes 12 to 15.
        Layout& Channel(int channel, uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
        {
            bytes[4 * channel] = stream;
            bytes[4 * channel + 1] = offset;
            bytes[4 * channel + 2] = format;
            bytes[4 * channel + 3] = dimension;
            return *this;
        }
        // The reference points into this object and is good only while the object lives.
        const VertexChannelsInfo& Get() const { return *reinterpret_cast<const VertexChannelsInfo*>(bytes); }
    };

    struct RecordingDeclaration : VertexDeclaration
    {
        explicit RecordingDeclaration(uint32_t mask) { SetStreamMask(mask); }
    };

    class RecordingVertexDeclarationCache : public VertexDeclarationCache
    {
    public:
        // Clears here because DestroyVertexDeclaration is virtual: once the base destructor runs,
        // this class's override is no longer reached.
        ~RecordingVertexDeclarationCache() override { Clear(); }
        int created = 0;
        int destroyed = 0;

    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override
        {
            ++created;
            // The mask comes from the layout key, so the UsesStream checks test the key's stream
            // calculation as well.
            return new RecordingDeclaration(VertexLayoutKey(layout).StreamMask());
        }
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override
        {
            ++destroyed;
            delete declaration;
        }
    };

    class CachingTestDevice : public TestGfxDevice
    {
    public:
        CachingTestDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}
        // The tests reach this only when a most-recently-used cache has no match, so requests
        // counts the misses there.
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override
        {
            ++requests;
            return cache.GetVertexDeclaration(layout);
        }
        RecordingVertexDeclarationCache cache;
        int requests = 0;
    };
}

TEST(VertexDeclarations, LayoutsAreKeyedByValueAndOrderedFromTheLastWord)
{
    Layout low, high;
    // Channel 11 fills bytes 44 to 47, in the last word, and channel 0 fills bytes 0 to 3, in the
    // first. The layout named high is zero in the last word, so it sorts first in spite of its
    // larger dimension.
    low.Channel(11, 0, 0, 0, 1);
    high.Channel(0, 0, 0, 0, 3);
    EXPECT_TRUE(VertexLayoutKey(high.Get()) < VertexLayoutKey(low.Get()));  // word 5 decides first
    EXPECT_FALSE(VertexLayoutKey(low.Get()) < VertexLayoutKey(high.Get()));

    RecordingVertexDeclarationCache cache;
    Layout position, shifted, absent;
    position.Channel(0, 0, 0, 0, 3).Channel(3, 1, 0, 0, 2);
    // Differs from position only in channel 0's offset, 4 instead of 0, which is enough for a
    // declaration of its own.
    shifted.Channel(0, 0, 4, 0, 3).Channel(3, 1, 0, 0, 2);
    absent.Channel(0, 2, 0, 0, 0x8);  // dimension bits 0: the channel is absent
    VertexDeclaration* a = cache.GetVertexDeclaration(position.Get());
    VertexDeclaration* b = cache.GetVertexDeclaration(shifted.Get());
    VertexDeclaration* none = cache.GetVertexDeclaration(absent.Get());
    EXPECT_NE(a, b);
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(a->UsesStream(0));
    EXPECT_TRUE(a->UsesStream(1));
    EXPECT_FALSE(a->UsesStream(2));
    for (int stream = 0; stream < 4; ++stream)
        EXPECT_FALSE(none->UsesStream(stream));
    Layout copy = position;  // an equal layout at another address
    EXPECT_EQ(a, cache.GetVertexDeclaration(copy.Get()));
    // Three distinct layouts and one repeat make three creations.
    EXPECT_EQ(3, cache.created);

    cache.Clear();
    EXPECT_EQ(3, cache.destroyed);
    EXPECT_EQ(0u, cache.GetCount());
    (void)cache.GetVertexDeclaration(position.Get());
    EXPECT_EQ(4, cache.created);
}

TEST(VertexDeclarations, MostRecentlyUsedCacheKeepsFourLayoutsByValue)
{
    CachingTestDevice device;
    // Five layouts that differ only in their offset, 0 to 16, are one more than the four slots
    // hold.
    Layout layouts[5];
    for (int i = 0; i < 5; ++i)
        layouts[i].Channel(0, 0, (uint8_t)(4 * i), 0, 3);

    VertexDeclaration* first = device.GetVertexDeclarationCached(layouts[0].Get(), 1);
    Layout sameAsFirst = layouts[0];
    EXPECT_EQ(first, device.GetVertexDeclarationCached(sameAsFirst.Get(), 1));
    EXPECT_EQ(1, device.requests);

    for (int i = 1; i < 5; ++i)  // B, C, D, E: E takes A's slot
        (void)device.GetVertexDeclarationCached(layouts[i].Get(), 1);
    EXPECT_EQ(5, device.requests);
    (void)device.GetVertexDeclarationCached(layouts[1].Get(), 1);  // B is still there
    EXPECT_EQ(5, device.requests);
    // The pointer is the same as before because the cache behind the device still holds the
    // declaration; only the slot in front was reused.
    EXPECT_EQ(first, device.GetVertexDeclarationCached(layouts[0].Get(), 1));  // A comes back from the device, in C's slot
    EXPECT_EQ(6, device.requests);
    (void)device.GetVertexDeclarationCached(layouts[1].Get(), 1);  // B stayed
    EXPECT_EQ(6, device.requests);
    (void)device.GetVertexDeclarationCached(layouts[0].Get(), 2);  // another MRU cache asks on its own
    EXPECT_EQ(7, device.requests);
}
