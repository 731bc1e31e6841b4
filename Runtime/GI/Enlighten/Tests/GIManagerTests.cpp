// The GI runtime manager over a counting double of the kit: scene loads by load mode, time-budgeted
// data loading, material-update queueing, the containers the diffs rely on, reconciliation of
// systems and probe sets with their atlas textures and output rectangles, and the publication of the
// realtime lightmaps.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GI/Enlighten/GIManagerAtlasedSystem.h"
#include "Runtime/GI/Enlighten/GIOutputTextures.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/GI/Enlighten/Tests/GIManagerTestSupport.h"
#include "Runtime/Threads/Tests/HeldProcessors.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

namespace
{
    std::string Hex(const Hash128& hash) { return GIHashString(hash).c_str(); }

    SortedHashSet Set(std::initializer_list<int> numbers)
    {
        SortedHashSet set;
        for (int n : numbers)
            set.Add(GIDataHash(n));
        return set;
    }

    // Loads and commits the data of the systems (and probe sets) into the manager's cache.
    void Preload(EnlightenRuntimeManager& manager, std::initializer_list<int> systems, std::initializer_list<int> probeSets = {})
    {
        SortedHashSet systemSet = Set(systems), probeSetSet = Set(probeSets);
        EXPECT_GT(manager.LoadSystemData("", systemSet, 100000), 0);
        EXPECT_GT(manager.LoadProbeSetData("", probeSetSet, 100000), 0);
        manager.m_DataCache.CommitPending();
    }
}

// ---- Containers ----------------------------------------------------------------------------------

TEST(SortedHashMapTest, SortsKeepsTheFirstOfEqualKeysAndHashesLikeTheSetOfItsKeys)
{
    SortedHashMap map;
    map.Append(GIDataHash(3), GIGuid(30));
    map.Append(GIDataHash(1), GIGuid(10));
    map.Append(GIDataHash(3), GIGuid(99));
    ASSERT_NE(nullptr, map.Find(GIDataHash(3)));
    EXPECT_EQ(GIGuid(30), map.Find(GIDataHash(3))->value);
    EXPECT_EQ(2u, map.size());
    EXPECT_EQ(nullptr, map.Find(GIDataHash(2)));

    // The diff compares these two hashes: equal keys, equal hashes, whatever the values.
    SortedHashSet keys = Set({3, 1});
    EXPECT_EQ(keys.ContentHash(), map.ContentHash());

    EXPECT_TRUE(map.Erase(GIDataHash(1)));
    EXPECT_FALSE(map.Erase(GIDataHash(1)));
    SortedHashSet rest = Set({3});
    EXPECT_EQ(rest.ContentHash(), map.ContentHash());
}

TEST(SortedHashMapTest, TheDiffListsWhatToAddAndWhatToRemoveInAscendingOrder)
{
    SortedHashMap map;
    for (int n : {5, 1, 3})
        map.Append(GIDataHash(n), GIGuid(n));
    SortedHashSet target = Set({4, 3, 0});
    std::vector<Hash128> toAdd;
    std::vector<SortedHashMap::Entry> toRemove;
    EXPECT_EQ(4u, DiffSortedHashMap(map, target, toAdd, toRemove));
    EXPECT_EQ((std::vector<Hash128>{GIDataHash(0), GIDataHash(4)}), toAdd);
    ASSERT_EQ(2u, toRemove.size());
    EXPECT_EQ(GIDataHash(1), toRemove[0].key);
    EXPECT_EQ(GIGuid(5), toRemove[1].value);

    SortedHashSet same = Set({3, 5, 1, 3});
    EXPECT_EQ(0u, DiffSortedHashMap(map, same, toAdd, toRemove));
}

TEST(SceneGIDataFolderTest, TheFolderIsTheScenesDirectoryThenGIThenItsNameWithoutExtension)
{
    EXPECT_EQ("Assets/Levels/GI/Room", MakeSceneGIDataFolder("Assets/Levels/Room.velto"));
    EXPECT_EQ("GI/Room", MakeSceneGIDataFolder("Room.velto"));
    EXPECT_EQ("", MakeSceneGIDataFolder(""));
}

// ---- Loading -------------------------------------------------------------------------------------

TEST_F(GIManagerTest, OnlyLoadModesOneAndFiveAddToTheLoadedSystems)
{
    WriteSystem(1);
    WriteSystem(2);
    WriteSystem(3);
    // System 3 is in the kit from an earlier scene; the mapping now holds systems 1 (scene 7) and
    // 2 (scene 8).
    MapSystem(3, -1);
    manager->SyncSceneSystems(0, false, "");
    ASSERT_NE(nullptr, System(3));
    Mapping().m_Systems.clear();
    MapSystem(1, -1);
    MapSystem(2, -1);
    Mapping().AddSceneBlock(7, 0, 1, 0, 0);
    Mapping().AddSceneBlock(8, 1, 1, 0, 0);
    Preload(*manager, {1, 2});

    const struct
    {
        int mode;
        bool additive;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {4, false}, {5, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Back to system 3 alone (a replacing load released its data).
        manager->RemoveAll(false);
        Preload(*manager, {3});
        SortedHashSet only3 = Set({3});
        manager->ReconcileSystems(only3, false, false);
        ASSERT_NE(nullptr, System(3));
        kit.calls.clear();

        manager->OnSceneLoaded(8, c.mode);
        EXPECT_EQ(c.additive ? 0 : 1, kit.Count("RemoveSystem " + Hex(GIGuid(3))));
        EXPECT_EQ(c.additive, System(3) != nullptr);
        EXPECT_NE(nullptr, System(2));
    }
}

TEST_F(GIManagerTest, AnExpiredBudgetAnswersFalseAndTheNextCallLoadsWhatIsMissing)
{
    WriteSystem(1);
    WriteSystem(2);
    MapSystem(1, -1);
    MapSystem(2, -1);
    manager->SuspendUpdates();

    // A budget of 0 ms is spent after the first system.
    EXPECT_FALSE(manager->LoadSceneData(0, 0, settings, 0));
    RadiosityData* first = manager->m_DataCache.FindRadiosityData(GIDataHash(1));
    ASSERT_NE(nullptr, first);
    Enlighten::RadSystemCore* firstCore = first->systemCore;
    EXPECT_EQ(nullptr, manager->m_DataCache.FindRadiosityData(GIDataHash(2)));
    EXPECT_TRUE(manager->m_Suspended);

    EXPECT_TRUE(manager->LoadSceneData(100000, 0, settings, 0));
    ASSERT_NE(nullptr, manager->m_DataCache.FindRadiosityData(GIDataHash(2)));
    EXPECT_EQ(firstCore, manager->m_DataCache.FindRadiosityData(GIDataHash(1))->systemCore) << "loaded once";
    EXPECT_FALSE(manager->m_Suspended);
    EXPECT_EQ(0, LogCount("Failed loading Enlighten system data"));
}

TEST_F(GIManagerTest, ASystemWithMissingFilesLogsOncePerCallAndTheLoadStillCompletes)
{
    WriteSystem(1);
    MapSystem(1, -1);
    MapSystem(2, -1);  // no files
    const std::string message = "Failed loading Enlighten system data for hash: 0x" + Hex(GIDataHash(2));
    EXPECT_TRUE(manager->LoadSceneData(100000, 0, settings, 0));
    EXPECT_EQ(1, LogCount(message));
    EXPECT_TRUE(manager->LoadSceneData(100000, 0, settings, 0));
    EXPECT_EQ(2, LogCount(message));
    EXPECT_EQ(2, LogCount("Failed loading Enlighten system data"));
    EXPECT_NE(nullptr, manager->m_DataCache.FindRadiosityData(GIDataHash(1)));
}

TEST_F(GIManagerTest, MaterialUpdatesQueueARenderersSystemOnce)
{
    MapSystem(1, -1, 0, 0, {11, 12});
    EXPECT_TRUE(manager->QueueRendererMaterialUpdate(11));
    EXPECT_TRUE(manager->QueueRendererMaterialUpdate(12));
    EXPECT_FALSE(manager->QueueRendererMaterialUpdate(13));
    EXPECT_EQ(std::vector<Hash128>{GIGuid(1)}, manager->m_PendingMaterialRenders.items);
}

TEST_F(GIManagerTest, AnEmptyMappingRemovesEverySystemAndProbeSet)
{
    WriteSystem(1);
    WriteSystem(2);
    WriteProbeSet(5, 4);
    MapAtlas(1, 32, 0);
    MapSystem(1, 0);
    MapSystem(2, 0, 16, 0);
    Mapping().m_Probesets.push_back(GIDataHash(5));
    SetProbes({{5, 4}});
    manager->SyncSceneSystems(0, false, "");
    ASSERT_EQ(2u, manager->m_Systems.size());
    ASSERT_EQ(1u, manager->m_ProbeSets.size());

    Mapping().Clear();
    kit.calls.clear();
    manager->SyncSceneSystems(0, false, "");
    EXPECT_EQ(1, kit.Count("RemoveSystem " + Hex(GIGuid(1))));
    EXPECT_EQ(1, kit.Count("RemoveSystem " + Hex(GIGuid(2))));
    EXPECT_EQ(1, kit.Count("RemoveProbeSet " + Hex(GIGuid(5))));
    EXPECT_TRUE(manager->m_Systems.empty());
    EXPECT_TRUE(manager->m_ProbeSets.empty());
    EXPECT_TRUE(manager->m_GuidToHash.empty());
    EXPECT_TRUE(manager->m_SystemsByHash.empty());
    EXPECT_EQ(nullptr, manager->m_DataCache.FindRadiosityData(GIDataHash(1)));
    EXPECT_EQ(nullptr, manager->m_DataCache.FindProbeSetData(GIDataHash(5)));
    // The kit destroyed the systems, which gave back their atlas references.
    ASSERT_EQ(1u, manager->m_AtlasTextures.size());
    EXPECT_EQ(0, manager->m_AtlasTextures.begin()->second->useCount.load());
}

// ---- Reconciliation ------------------------------------------------------------------------------

TEST_F(GIManagerTest, AnEqualTargetMakesNoKitCall)
{
    WriteSystem(1);
    MapSystem(1, -1);
    manager->SyncSceneSystems(0, false, "");
    kit.calls.clear();
    SortedHashSet same = Set({1});
    manager->ReconcileSystems(same, false, true);
    SortedHashSet none;
    manager->ReconcileProbeSets(none, ProbeSetIndexMap(), true);
    EXPECT_TRUE(kit.calls.empty());

    manager->SyncSceneSystems(0, false, "");
    EXPECT_TRUE(kit.Changes().empty()) << kit.Changes().front();
}

TEST_F(GIManagerTest, TwoSystemsOfOneAtlasShareItsTexturesAndWriteIntoTheirOwnRectangles)
{
    WriteSystem(1, 16, 16);
    WriteSystem(2, 8, 4);
    MapAtlas(1, 32, 0);
    MapSystem(1, 0);
    MapSystem(2, 0, 16, 8);
    manager->SyncSceneSystems(0, false, "");

    AtlasedSystem* first = System(1);
    AtlasedSystem* second = System(2);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    ASSERT_NE(nullptr, first->textures);
    EXPECT_EQ(first->textures, second->textures);
    AtlasTextureSet& set = *first->textures;
    EXPECT_EQ(2, set.useCount.load());
    EXPECT_EQ(1u, manager->m_AtlasTextures.size());

    // Irradiance (shared exponent), directionality and the chart colours, each 32 × 32.
    const struct
    {
        int slot;
        int32_t format;
        const char* name;
    } textures[] = {{0, 22, "Velto GI (32x32) Irradiance RGB9e5"},
                    {1, 4, "Velto GI (32x32) Realtime Directionality"},
                    {2, 4, "Velto GI (32x32) Realtime Directionality"}};
    for (const auto& t : textures)
    {
        SCOPED_TRACE(t.slot);
        Texture2D* texture = set.GetTexture(t.slot);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(32, texture->GetDataWidth());
        EXPECT_EQ(t.format, texture->GetTextureFormat());
        EXPECT_EQ(t.name, std::string(texture->GetName()));
        EXPECT_EQ(1, set.needsApply[t.slot]);
    }

    // The second system's outputs start at (16, 8) of each atlas, at the atlas's pitch.
    for (int output = 0; output < 2; ++output)
    {
        SCOPED_TRACE(output);
        Texture2D* texture = set.GetTexture(output);
        const int32_t rowBytes = GetRowBytesFromWidthAndFormat(32, texture->GetTextureFormat());
        uint8_t* pixels = texture->GetImageData()->GetData();
        ASSERT_NE(nullptr, second->outputs[output]);
        Enlighten::IGpuTextureUpdater* updater = second->outputs[output]->GetUpdater();
        EXPECT_EQ(pixels + 8 * rowBytes + 16 * 4, updater->GetDestination());
        EXPECT_EQ(rowBytes, updater->GetRowPitch());
        EXPECT_TRUE(updater->IsFormat(output == 0 ? 11 : 3));
        EXPECT_EQ(pixels, first->outputs[output]->GetUpdater()->GetDestination());
    }
    EXPECT_EQ(2, kit.Count("AllocateSystemSolutionSpace 5"));

    // The set lives while a system holds it.
    SortedHashSet only1 = Set({1});
    manager->ReconcileSystems(only1, false, false);
    kit.FlushCommands();
    EXPECT_EQ(1, set.useCount.load());
    EXPECT_NE(nullptr, set.GetTexture(0));
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(GIManagerTest, ASystemWithoutAnAtlasOrOutsideItsAtlasGetsNoTextures)
{
    WriteSystem(1, 16, 16);
    WriteSystem(2, 16, 16);
    WriteSystem(3, 16, 16);
    MapAtlas(1, 32, 1);
    MapSystem(1, 5);          // an atlas the mapping does not have
    MapSystem(2, 0, 16, 24);  // 24 + 16 rows do not fit 32
    MapSystem(3, 0, 16, 16);  // fits exactly
    manager->SyncSceneSystems(0, false, "");

    for (int n : {1, 2})
    {
        SCOPED_TRACE(n);
        AtlasedSystem* system = System(n);
        ASSERT_NE(nullptr, system) << "the system is still solved";
        EXPECT_EQ(nullptr, system->textures);
        EXPECT_EQ(nullptr, system->outputs[0]);
        EXPECT_EQ(nullptr, system->outputs[1]);
    }
    ASSERT_NE(nullptr, System(3));
    EXPECT_NE(nullptr, System(3)->textures);
    EXPECT_EQ(1, System(3)->textures->useCount.load());
    EXPECT_EQ(1, LogCount("Error adding Enlighten system"));
    EXPECT_EQ(1, LogCount("Error adding Enlighten system " + Hex(GIDataHash(2)) + ": its output of 16x16 at (16, 24) lies outside its atlas of 32x32 texels."));
}

TEST_F(GIManagerTest, AFailedAdditionLeavesNothingInTheMapsAndTheOthersAreAdded)
{
    const struct
    {
        const char* name;
        bool CountingUpdateManager::*failure;
        const char* message;
        int removals;
    } cases[] = {
        {"no data", nullptr, "Error adding Enlighten system data: %s. RadiosityData is missing.", 0},
        {"allocation", &CountingUpdateManager::failAllocateSystem, "Error adding Enlighten system %s: Failed to allocate system.", 0},
        {"addition", &CountingUpdateManager::failAddSystem, "Error adding Enlighten system %s: Failed to add system to manager.", 1},
        {"solution space", &CountingUpdateManager::failSolutionSpace, "Error adding Enlighten system %s: Failed to allocate system solution space.", 1},
    };
    WriteSystem(1);
    Preload(*manager, {1});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        logged.clear();
        kit.calls.clear();
        if (c.failure != nullptr)
            kit.*c.failure = true;
        SortedHashSet target = Set({1});
        if (c.failure == nullptr)
            target = Set({9});
        manager->ReconcileSystems(target, false, false);
        if (c.failure != nullptr)
            kit.*c.failure = false;
        kit.FlushCommands();

        std::string message = c.message;
        message.replace(message.find("%s"), 2, Hex(GIDataHash(c.failure == nullptr ? 9 : 1)));
        EXPECT_EQ(1, LogCount(message));
        EXPECT_EQ(c.removals, kit.Count("RemoveSystem"));
        EXPECT_TRUE(manager->m_Systems.empty());
        EXPECT_TRUE(manager->m_SystemsByHash.empty());
        EXPECT_TRUE(manager->m_GuidToHash.empty());
        EXPECT_TRUE(kit.systems.empty());
    }
}

TEST_F(GIManagerTest, RemovingOneProbeSetReaddsTheOthersIntoTheResizedArray)
{
    for (int n : {5, 6, 7})
        WriteProbeSet(n, 4);
    Mapping().m_Probesets.push_back(GIDataHash(5));
    Mapping().m_Probesets.push_back(GIDataHash(6));
    Mapping().m_Probesets.push_back(GIDataHash(7));
    LightProbes* probes = SetProbes({{5, 4}, {6, 4}});
    manager->SyncSceneSystems(0, false, "");
    // Probe set 7 is mapped but not in the probes' table: skipped without a word.
    EXPECT_EQ(0, kit.Count("AddProbeSet " + Hex(GIGuid(7))));
    EXPECT_EQ(2, kit.Count("AllocateProbeSet"));
    EXPECT_TRUE(logged.empty()) << logged.front();
    ASSERT_EQ(2u, manager->m_ProbeSets.size());
    EXPECT_EQ(8u, manager->m_ProbeSHOutput.size());
    EXPECT_EQ(&manager->m_ProbeSHOutput, probes->GetRealtimeCoefficients());
    EXPECT_EQ(manager->m_ProbeSHOutput[4].sh, kit.FindProbeSet(Geo::GeoGuid::FromBytes(GIGuid(6).bytes))->m_Output);

    // The probes now hold set 6 alone: set 5 leaves, set 6 leaves and comes back at the start of
    // the new array. (The pass over the cache still finds set 7 to add, so it asks for one more
    // rewrite.)
    Mapping().m_Probesets.erase(Mapping().m_Probesets.begin());
    probes = SetProbes({{6, 4}});
    kit.calls.clear();
    manager->SyncSceneSystems(0, false, "");
    EXPECT_EQ((std::vector<std::string>{"RemoveProbeSet " + Hex(GIGuid(5)) + " 0", "RemoveProbeSet " + Hex(GIGuid(6)) + " 0",
                                        "SetUpdateCounters -1", "AllocateProbeSet 0 9 432", "AddProbeSet " + Hex(GIGuid(6)),
                                        "EnqueueCommand", "SetUpdateCounters -1", "SetUpdateCounters -1"}),
              kit.Changes());
    EXPECT_EQ(4u, manager->m_ProbeSHOutput.size());
    EXPECT_EQ(manager->m_ProbeSHOutput[0].sh, kit.allocatedProbeSets.back()->m_Output);
    EXPECT_EQ(&manager->m_ProbeSHOutput, probes->GetRealtimeCoefficients());
    EXPECT_EQ(nullptr, manager->m_DataCache.FindProbeSetData(GIDataHash(5)));
    EXPECT_NE(nullptr, manager->m_DataCache.FindProbeSetData(GIDataHash(6)));
}

TEST_F(GIManagerTest, AnAtlasWithoutIrradiancePublishesTheBlackTextureAndWarns)
{
    WriteSystem(1);
    MapAtlas(1, 16, 0);
    MapAtlas(2, 16, 1);
    MapSystem(1, 0);
    MapSystem(2, 1);  // no files: never added
    manager->SyncSceneSystems(0, false, "");

    const LightmapSettingsData* data = settings->GetSharedData();
    ASSERT_EQ(2, data->m_RealtimeLightmapTextureCount);
    AtlasTextureSet* set = System(1)->textures;
    ASSERT_NE(nullptr, set);
    const LightmapTextureIDs& published = data->m_RealtimeLightmapTextures[0];
    EXPECT_NE(0, published.colorTextureID);
    EXPECT_EQ(GetLightmapTextureID(set->GetTexture(0)), published.colorTextureID);
    EXPECT_EQ(GetLightmapTextureID(set->GetTexture(1)), published.directionTextureID);
    EXPECT_EQ(GetLightmapTextureID(set->GetTexture(2)), published.shadowMaskTextureID);
    const LightmapTextureIDs& missing = data->m_RealtimeLightmapTextures[1];
    EXPECT_EQ(GetLightmapTextureID(nullptr), missing.colorTextureID);
    EXPECT_EQ(GetLightmapTextureID(nullptr), missing.directionTextureID);
    EXPECT_EQ(1, LogCount("GI output for inputsystem: " + Hex(GIGuid(2)) + " (" + Hex(GIDataHash(2)) + ") is missing."));
    EXPECT_EQ(0, LogCount("GI output for inputsystem: " + Hex(GIGuid(1))));
}

TEST_F(GIManagerTest, OutputsAreReadyOnceEveryTextureWasWrittenAndUploaded)
{
    WriteSystem(1);
    MapAtlas(1, 16, 0);
    MapSystem(1, 0);
    manager->SyncSceneSystems(0, false, "");
    AtlasTextureSet* set = System(1)->textures;
    ASSERT_NE(nullptr, set);
    EXPECT_FALSE(manager->AreOutputsReady()) << "nothing solved or uploaded yet";
    for (int slot = 0; slot < 3; ++slot)
        set->needsApply[slot] = 0, set->valid[slot] = 1;
    EXPECT_TRUE(manager->AreOutputsReady());
    // Directionality counts only in directional mode.
    set->valid[1] = 0;
    EXPECT_TRUE(manager->AreOutputsReady());
    manager->m_LightmapsModeAtCreation = 1;
    EXPECT_FALSE(manager->AreOutputsReady());
}

TEST_F(GIManagerTest, AProbeSetLargerThanItsPlaceInTheProbesIsNotAdded)
{
    // The probes give set 5 four probes; its data has eight, which the kit would write past the
    // coefficient array.
    WriteProbeSet(5, 8);
    Mapping().m_Probesets.push_back(GIDataHash(5));
    SetProbes({{5, 4}});
    manager->SyncSceneSystems(0, false, "");
    EXPECT_EQ(0, kit.Count("AllocateProbeSet"));
    EXPECT_TRUE(manager->m_ProbeSets.empty());
    // Both passes of the sync try it: the scene's sets, then what the cache holds.
    EXPECT_EQ(2, LogCount("Error adding Enlighten probe set: Failed to allocate probe set " + Hex(GIDataHash(5)) + "."));
}

TEST_F(GIManagerTest, TheSceneLoadersCallsAndAnUnloadReachTheManager)
{
    WriteSystem(1);
    WriteSystem(2);
    MapSystem(1, -1);
    MapSystem(2, -1);
    Mapping().AddSceneBlock(7, 0, 1, 0, 0);
    Mapping().AddSceneBlock(8, 1, 1, 0, 0);
    IEnlighten* previous = GetIEnlighten();
    SetIEnlighten(manager.get());
    SceneRealtimeGI* hook = GetGISceneLoadingHook();
    ASSERT_NE(nullptr, hook);

    hook->SceneLoadBegan();
    EXPECT_TRUE(manager->m_Suspended);
    EXPECT_TRUE(hook->IntegrationStep(100000, 8, settings, 1));
    EXPECT_FALSE(manager->m_Suspended);
    hook->SceneLoaded(8, 0);
    ASSERT_EQ(2u, manager->m_Systems.size());
    manager->m_PendingMaterialRenders.Clear();
    hook->RefreshSystems();
    EXPECT_EQ((std::vector<Hash128>{GIGuid(1), GIGuid(2)}), manager->m_PendingMaterialRenders.items);
    EXPECT_EQ(~uint64_t(0), manager->m_EnvironmentSource[0]);

    // Unloading scene 7 takes its block out of the mapping and its system out of the kit.
    kit.calls.clear();
    LightmapSettings::OnSceneUnloading(7);
    EXPECT_EQ(1, kit.Count("RemoveSystem " + Hex(GIGuid(1))));
    EXPECT_EQ(0, kit.Count("RemoveSystem " + Hex(GIGuid(2))));
    EXPECT_EQ(nullptr, System(1));
    EXPECT_NE(nullptr, System(2));
    SetIEnlighten(previous);
}

TEST_F(GIManagerTest, UpdatesResumeWhenTheLastLoadEndsEvenWithoutLightingSettings)
{
    IEnlighten* previous = GetIEnlighten();
    SetIEnlighten(manager.get());
    SceneRealtimeGI* hook = GetGISceneLoadingHook();
    ASSERT_NE(nullptr, hook);
    // Two loads overlap; neither scene has lighting settings, so no integration step runs.
    hook->SceneLoadBegan();
    hook->SceneLoadBegan();
    EXPECT_TRUE(manager->m_Suspended);
    hook->SceneLoaded(3, 1);
    EXPECT_TRUE(manager->m_Suspended);  // the other load is still going
    hook->SceneLoaded(4, 1);
    EXPECT_FALSE(manager->m_Suspended);
    // A loaded call without a matching begin (a load that began before the module) resumes too.
    manager->m_Suspended = true;
    hook->SceneLoaded(5, 1);
    EXPECT_FALSE(manager->m_Suspended);
    SetIEnlighten(previous);
}

TEST_F(GIManagerTest, ASceneWithoutGIUnloadingBeforeTheKitExistsBuildsNothingAndKeepsWhatALoadRead)
{
    // The player's first load: the new scene's data is read within its budget, then the empty
    // start scene unloads under settings that map nothing, before the new settings are installed.
    manager->m_UpdateManager = nullptr;
    WriteSystem(1);
    SortedHashSet read = Set({1});
    EXPECT_GT(manager->LoadSystemData("", read, 100000), 0);
    manager->SyncSceneSystems(0, false, core::string());
    EXPECT_EQ(nullptr, manager->m_UpdateManager);
    EXPECT_NE(nullptr, manager->m_DataCache.FindRadiosityData(GIDataHash(1)));
}

// The manager sizes its workers by the processors this process may run on, as the job system does
// (a process held to two cores of a larger machine has two to fill): held to one of them and to
// two, it counts one and two.
TEST_F(GIManagerTest, TheManagerCountsTheProcessorsTheProcessMayRunOn)
{
    for (int processors : {1, 2})
    {
        const testutil::ProcessorSet picked = testutil::PickProcessors(processors);
        if (!picked.known)
            continue;
        const testutil::HeldToProcessors held(picked.set);
        ASSERT_TRUE(held.Held()) << processors;
        const EnlightenRuntimeManager counted;
        EXPECT_EQ(uint32_t(processors), counted.m_ProcessorCount);
    }
}
