// The GI data cache: its sorted hash sets, the loading of a system's and a probe set's pieces with
// the release of half-loaded entries, the runtime buffers, and the releases by required set and by
// the manager's use.
#include <gtest/gtest.h>

#include <cstdio>

#include "Platform/GIKit/GeoAllocator.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    // Both words grow with n, so for the small numbers used here the hashes are expected to sort
    // as their numbers do; the ordered lists in the tests rely on that.
    Hash128 GICacheHash(uint64_t n) { return Hash128(n, n * 3 + 1); }

    // Copies the elements in the order they are stored, without sorting first, so comparisons
    // check the order as well as the membership.
    std::vector<Hash128> GICacheItems(const SortedHashSet& set) { return std::vector<Hash128>(set.begin(), set.end()); }

    class GIDataCacheTest : public GIDataTest
    {
    protected:
        void TearDown() override
        {
            // Whatever a test left loaded is released here, before the base fixture's own
            // teardown.
            for (auto& entry : cache.systems)
                entry.second.Release();
            for (auto& entry : cache.probeSets)
                entry.second.Release();
            GIDataTest::TearDown();
        }
        // The manager's load pass for one system.
        bool LoadSystem(const Hash128& hash)
        {
            const core::string gi(folder.c_str());
            (void)cache.AddInputWorkspace(gi, hash);
            (void)cache.AddVisibilityData(gi, hash);
            // Only the core decides the result. It comes after the workspace and visibility data,
            // so a failing core has earlier pieces to release; the material data is tried even
            // then.
            const bool core = cache.AddSystemCore(gi, hash);
            (void)cache.AddMaterialData(gi, hash);
            return core;
        }
        void RemoveFile(const Hash128& hash, const char* tag)
        {
            // A failed ASSERT leaves only this helper: the calling test is marked as failed but
            // carries on.
            ASSERT_EQ(0, remove((folder + "/" + giwriter::RelativePath(hash, tag)).c_str()));
        }

        GIDataCache cache;
    };
}

TEST(SortedHashSet, SortsLazilyDropsDuplicatesAndErasesBySwapping)
{
    SortedHashSet set;
    // Five adds with 2 and 5 given twice must leave three elements, 2, 5 and 9, once sorted.
    for (uint64_t n : {5, 2, 9, 2, 5})
        set.Add(GICacheHash(n));
    set.EnsureSorted();
    EXPECT_EQ(std::vector<Hash128>({GICacheHash(2), GICacheHash(5), GICacheHash(9)}), GICacheItems(set));
    EXPECT_NE(set.end(), set.Find(GICacheHash(5)));
    EXPECT_EQ(set.end(), set.Find(GICacheHash(6)));

    // The content hash chains the sorted elements from seeds 0.
    uint64_t h1 = 0, h2 = 0;
    // h1 and h2 go in as seeds and come out as the hash so far, so each step depends on the ones
    // before it and the result on the element order.
    for (uint64_t n : {2, 5, 9})
        SpookyHash::Hash128(GICacheHash(n).bytes, 16, &h1, &h2);
    EXPECT_EQ(Hash128(h1, h2), set.ContentHash());

    // An absent hash changes nothing; the last element takes the erased one's place.
    set.Erase(GICacheHash(6));
    // Neither flag may be raised by an erase that found nothing, or the set would be sorted or
    // hashed again for no reason.
    EXPECT_FALSE(set.needsSort);
    EXPECT_FALSE(set.contentChanged);
    // From 2, 5, 9 the 9 moves into the first slot and the tail is dropped, leaving 9, 5. The
    // ascending order is gone until the next sort.
    set.Erase(GICacheHash(2));
    EXPECT_EQ(std::vector<Hash128>({GICacheHash(9), GICacheHash(5)}), GICacheItems(set));
    EXPECT_TRUE(set.contentChanged);

    SortedHashSet single;
    single.Add(GICacheHash(1));
    // Here the erased element is also the last one, so there is no other element to move into its
    // place.
    single.Erase(GICacheHash(1));
    EXPECT_TRUE(single.empty());
}

TEST(SortedHashSet, DifferencePlacesEachSidesOwnHashesAscending)
{
    SortedHashSet a, b;
    const Hash128 forward[] = {GICacheHash(1), GICacheHash(2), GICacheHash(3)};
    const Hash128 backward[] = {GICacheHash(3), GICacheHash(2), GICacheHash(1)};
    // The same three hashes go in forwards and backwards; insertion order must not count as a
    // difference.
    a.Assign(forward, 3);
    b.Assign(backward, 3);
    std::vector<Hash128> onlyInOther, onlyInThis;
    EXPECT_EQ(0u, a.Difference(b, onlyInOther, onlyInThis));
    EXPECT_TRUE(onlyInOther.empty() && onlyInThis.empty());

    const Hash128 other[] = {GICacheHash(7), GICacheHash(2), GICacheHash(0), GICacheHash(4)};
    b.Assign(other, 4);
    // Against 1, 2, 3 the other set holds 0, 2, 4, 7. Only 2 is shared, so three hashes are its
    // own and two are this set's, and the result is their sum, 5.
    EXPECT_EQ(5u, a.Difference(b, onlyInOther, onlyInThis));
    EXPECT_EQ(std::vector<Hash128>({GICacheHash(0), GICacheHash(4), GICacheHash(7)}), onlyInOther);
    EXPECT_EQ(std::vector<Hash128>({GICacheHash(1), GICacheHash(3)}), onlyInThis);
}

TEST_F(GIDataCacheTest, ASystemLoadsWholeAndItsRuntimeBuffersFollowItsOutputSize)
{
    const Hash128 hash = GICacheHash(1);
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, hash, 64, 32));
    ASSERT_TRUE(LoadSystem(hash));
    // Loading only queues the hash as pending; it counts as committed after CommitPending below.
    EXPECT_EQ(std::vector<Hash128>({hash}), GICacheItems(cache.pendingSystems));

    RadiosityData* data = cache.FindRadiosityData(hash);
    ASSERT_NE(nullptr, data);
    EXPECT_TRUE(data->inputWorkspace && data->visibilityData && data->systemCore && data->materialData && data->rgbxTexture &&
                data->chartIndexMap);
    int32_t width = 0, height = 0;
    // The 64 x 32 output gives a 32 x 16 albedo texture, half on each side. Asking for the size
    // must not create the buffers, which the null check below confirms.
    EXPECT_TRUE(data->GetAlbedoTextureSize(width, height));
    EXPECT_EQ(32, width);
    EXPECT_EQ(16, height);
    EXPECT_EQ(nullptr, data->albedoBuffer); // made on first use, not at load
    ASSERT_NE(nullptr, data->GetAlbedoTextureData());
    EXPECT_NE(nullptr, data->GetEmissiveTextureData());
    EXPECT_NE(nullptr, data->GetAlbedoBuffer());
    EXPECT_NE(nullptr, data->GetEmissiveBuffer());
    EXPECT_NE(nullptr, data->GetDynamicMaterialWorkspace());
    // At four bytes a texel the texture takes 32 * 16 * 4 = 2048 bytes, so this reads the last
    // one, index 2047, and expects it cleared.
    EXPECT_EQ(0, static_cast<const uint8_t*>(data->albedoTextureData)[32 * 16 * 4 - 1]);

    cache.CommitPending();
    EXPECT_TRUE(cache.pendingSystems.empty());
    EXPECT_EQ(std::vector<Hash128>({hash}), GICacheItems(cache.committedSystems));
    EXPECT_TRUE(logged.empty());
}

TEST_F(GIDataCacheTest, AFailedLaterPieceReleasesTheWholeEntry)
{
    // A missing "ecm": the entry goes, with the workspace and visibility loaded before it.
    const Hash128 noChartMap = GICacheHash(1);
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, noChartMap, 64, 64));
    RemoveFile(noChartMap, giwriter::kChartIndexMapTag);
    EXPECT_FALSE(LoadSystem(noChartMap));
    // LoadSystem adds material data after the core has failed, so an entry may exist again by now.
    // The checks therefore accept a missing entry or one without the core and workspace.
    EXPECT_EQ(nullptr, cache.FindRadiosityData(noChartMap) ? cache.FindRadiosityData(noChartMap)->systemCore : nullptr);
    EXPECT_EQ(nullptr, cache.FindRadiosityData(noChartMap) ? cache.FindRadiosityData(noChartMap)->inputWorkspace : nullptr);
    EXPECT_TRUE(cache.pendingSystems.empty());

    // A missing "rgb": the "ecm" is not even tried.
    const Hash128 noColours = GICacheHash(2);
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, noColours, 64, 64));
    RemoveFile(noColours, giwriter::kRGBXTextureTag);
    // The messages of the first case are dropped so that the count below covers this load alone.
    logged.clear();
    // The core is loaded on its own, with no material step after it to make a new entry, so the
    // entry itself must be absent.
    EXPECT_FALSE(cache.AddSystemCore(folder.c_str(), noColours));
    EXPECT_EQ(nullptr, cache.FindRadiosityData(noColours));
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ(1, LogCount(giwriter::RelativePath(noColours, giwriter::kRGBXTextureTag)));

    // A probe set without positions is released too.
    const Hash128 probes = GICacheHash(3);
    ASSERT_TRUE(giwriter::WriteSampleProbeSet(folder, probes, 4));
    RemoveFile(probes, giwriter::kProbeSetPositionsTag);
    EXPECT_FALSE(cache.AddProbeSet(folder.c_str(), probes));
    EXPECT_EQ(nullptr, cache.FindProbeSetData(probes));
    EXPECT_TRUE(cache.pendingProbeSets.empty());
}

TEST_F(GIDataCacheTest, RuntimeBuffersNeedTheMaterialDataAndAnOutputSizeThatFitsATexture)
{
    // Without material data every getter is null.
    const Hash128 noMaterial = GICacheHash(1);
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, noMaterial, 64, 64));
    RemoveFile(noMaterial, giwriter::kMaterialDataTag);
    // Missing material data does not fail the load, since the result is the core's; the entry
    // stays, but without runtime buffers.
    ASSERT_TRUE(LoadSystem(noMaterial));
    RadiosityData* data = cache.FindRadiosityData(noMaterial);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(nullptr, data->GetAlbedoTextureData());
    EXPECT_EQ(nullptr, data->GetEmissiveTextureData());
    EXPECT_EQ(nullptr, data->GetAlbedoBuffer());
    EXPECT_EQ(nullptr, data->GetEmissiveBuffer());
    EXPECT_EQ(nullptr, data->GetDynamicMaterialWorkspace());

    // A damaged header of 65536 x 65536 gives no texture buffers, and no allocation near its size.
    const Hash128 huge = GICacheHash(2);
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, huge, 64, 64));
    // Overwrites just the core file of an otherwise valid system, so the load succeeds and the
    // size is refused only when buffers are asked for. Halved on each side, the texture would need
    // 32768 * 32768 * 4 = 2^32 bytes, a product that wraps to 0 in 32 bits.
    ASSERT_TRUE(giwriter::WriteFile(folder, huge, giwriter::kSystemCoreTag,
                                    giwriter::WriteSystemCore(giwriter::SampleSystemCore(65536, 65536))));
    ASSERT_TRUE(LoadSystem(huge));
    data = cache.FindRadiosityData(huge);
    ASSERT_NE(nullptr, data);
    // Reset after loading, so the limit of 1 MiB below measures only what the buffer calls
    // allocate.
    Geo::ResetLargestAllocationSize();
    EXPECT_FALSE(data->AllocateRuntimeBuffers());
    EXPECT_EQ(nullptr, data->GetAlbedoTextureData());
    EXPECT_EQ(nullptr, data->GetEmissiveTextureData());
    EXPECT_LT(Geo::GetLargestAllocationSize(), size_t(1) << 20);
}

TEST_F(GIDataCacheTest, ReleasesWhatTheRequiredSetOrTheManagerNoLongerHas)
{
    for (uint64_t n : {1, 2, 3})
        ASSERT_TRUE(giwriter::WriteSampleSystem(folder, GICacheHash(n), 16, 16) && LoadSystem(GICacheHash(n)));
    cache.CommitPending();

    SortedHashSet required;
    // All three loaded hashes, deliberately out of order: nothing may be released just because the
    // required set was not given sorted.
    const Hash128 all[] = {GICacheHash(3), GICacheHash(1), GICacheHash(2)};
    required.Assign(all, 3);
    cache.ReleaseSystemsNotIn(required);
    EXPECT_EQ(3u, cache.systems.size());

    // 1 and 3 are no longer required and go. 4 is required but was never loaded, and the release
    // must not add it to the cache.
    const Hash128 some[] = {GICacheHash(2), GICacheHash(4)};
    required.Assign(some, 2);
    cache.ReleaseSystemsNotIn(required);
    EXPECT_EQ(1u, cache.systems.size());
    EXPECT_NE(nullptr, cache.FindRadiosityData(GICacheHash(2)));
    EXPECT_EQ(std::vector<Hash128>({GICacheHash(2)}), GICacheItems(cache.committedSystems));

    ASSERT_TRUE(giwriter::WriteSampleProbeSet(folder, GICacheHash(7), 4));
    ASSERT_TRUE(cache.AddProbeSet(folder.c_str(), GICacheHash(7)));
    cache.CommitPending();
    // Both callbacks ignore their arguments, so a null context is enough.
    const auto usesNothing = [](const Hash128&, void*) { return false; };
    const auto usesAll = [](const Hash128&, void*) { return true; };
    cache.ReleaseProbeSetsUnusedByManager(usesAll, nullptr);
    EXPECT_EQ(1u, cache.probeSets.size());
    cache.ReleaseProbeSetsUnusedByManager(usesNothing, nullptr);
    // System 2 survived the required-set release above and goes here, together with its committed
    // hash.
    cache.ReleaseSystemsUnusedByManager(usesNothing, nullptr);
    EXPECT_TRUE(cache.probeSets.empty());
    EXPECT_TRUE(cache.systems.empty());
    EXPECT_TRUE(cache.committedSystems.empty() && cache.committedProbeSets.empty());

    // Releasing an absent hash only leaves the sets as they are.
    cache.ReleaseSystem(GICacheHash(9));
    EXPECT_TRUE(cache.systems.empty());
}
