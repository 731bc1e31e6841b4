/*
 * Drives the service's key map through two rounds of the initialisation and cleanup passes and
 * checks when it exists and when its keys are dropped. The before-domain-unload callbacks are
 * invoked directly, and their count is compared with the one taken at the start. Each
 * initialisation is paired with a cleanup, so a repeated run begins without the map.
 */
#include <gtest/gtest.h>
#include "Runtime/Misc/BurstCompilerService.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

TEST(BurstCompilerService, MapLivesBetweenThePassesAndTheKeySetEmptiesBeforeTheDomainUnloads)
{
    CallbackArray<>& beforeDomainUnload = GetGlobalCallbacks().onBeforeDomainUnload;
    const uint32_t callbacksBefore = beforeDomainUnload.GetCount();
    // The callback is registered once per process: a repeated run finds it there already.
    static bool s_RegisteredByAnEarlierRun = false;
    // The first run in a process expects one more callback, a repeated run none, since the
    // callback outlives the cleanup pass.
    const uint32_t added = s_RegisteredByAnEarlierRun ? 0u : 1u;
    s_RegisteredByAnEarlierRun = true;

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_TRUE(BurstCompilerServiceExists());
    EXPECT_EQ(callbacksBefore + added, beforeDomainUnload.GetCount());
    EXPECT_TRUE(AddBurstCompilerServiceKey(7));
    // Needs more than 32 bits, so a key cut to 32 bits would become 0.
    EXPECT_TRUE(AddBurstCompilerServiceKey(1ull << 40));
    // A key already in the set is refused, which keeps the count at 2.
    EXPECT_FALSE(AddBurstCompilerServiceKey(7));
    EXPECT_EQ(2u, GetBurstCompilerServiceKeyCount());

    beforeDomainUnload.Invoke();
    EXPECT_EQ(0u, GetBurstCompilerServiceKeyCount());
    EXPECT_TRUE(AddBurstCompilerServiceKey(7)) << "the set is usable again";

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_FALSE(BurstCompilerServiceExists());

    // A second initialisation pass creates the map again but registers its callback only once.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_TRUE(BurstCompilerServiceExists());
    EXPECT_EQ(callbacksBefore + added, beforeDomainUnload.GetCount());
    beforeDomainUnload.Invoke();
    EXPECT_EQ(0u, GetBurstCompilerServiceKeyCount());
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
}
