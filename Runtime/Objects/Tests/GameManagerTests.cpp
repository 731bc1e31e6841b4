/*
 * Exercises how the global managers are loaded into a fixed table of slots, looked up there and
 * deleted. A test describes its data files as entries in a persistence double, which the fixture
 * installs among the object services before the test runs, and then calls a load function. The
 * load functions return an empty string on success and the error text otherwise, so results are
 * compared as whole strings. Managers placed in slots outlive the test body, so the teardown
 * sweeps the table.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

namespace
{
    class GameManagerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Start from a copy of the current services, so that only the persistence entries
            // change and the rest keep working.
            m_PreviousServices = GetObjectServices();
            ObjectServices services = m_PreviousServices;
            UsePersistenceDouble(services, &persistence);
            InstallObjectServices(services);
        }
        void TearDown() override
        {
            // The slots are emptied first, while the double is still installed. The double is a
            // member of the fixture, so the earlier services must be back before the fixture goes.
            for (int slot = 0; slot < kManagerCount; ++slot)
                if (GameManager* manager = GetManagerInSlot(slot))
                    DeleteEngineObject(manager);
            InstallObjectServices(m_PreviousServices);
        }

        // "globalgamemanagers": slot n is local id n + 1.
        void AddGlobalManager(int slot, const TypeRecord* type)
        {
            // The instance id follows from the slot as well: slot 10 gets id 1000 + 2 * 10 = 1020
            // and local id 11. Tests use the same formula to find an object that reached no slot.
            persistence.entries.push_back({1000 + 2 * slot, "globalgamemanagers", slot + 1, type});
        }
        void AddEarlyManagers()
        {
            AddGlobalManager(kPlayerSettingsSlot, TYPEOF(PlayerSettings));
            AddGlobalManager(kInputManagerSlot, TYPEOF(InputManager));
            AddGlobalManager(kBuildSettingsSlot, TYPEOF(BuildSettings));
            AddGlobalManager(kGraphicsSettingsSlot, TYPEOF(GraphicsSettings));
            AddGlobalManager(kQualitySettingsSlot, TYPEOF(QualitySettings));
            AddGlobalManager(kRuntimeInitializeOnLoadManagerSlot, TYPEOF(RuntimeInitializeOnLoadManager));
        }

        FakePersistence persistence;
        ObjectServices m_PreviousServices;
    };
}

TEST_F(GameManagerTest, TheTableHas28SlotsWithTheirExpectedClasses)
{
    const ManagerTable& table = GetManagerTable();
    EXPECT_EQ(std::size(table.managers), 28u);
    EXPECT_EQ(std::size(table.expectedTypes), 28u);
    const int unregistered[] = {15, 16, 17, 22, 24, 27};
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        SCOPED_TRACE(slot);
        bool missing = std::find(std::begin(unregistered), std::end(unregistered), slot) != std::end(unregistered);
        if (missing)
            EXPECT_EQ(table.expectedTypes[slot], nullptr);
        else
        {
            // A null type must stop the test here, because the next two checks read through the
            // pointer.
            ASSERT_NE(table.expectedTypes[slot], nullptr);
            EXPECT_STREQ(table.expectedTypes[slot]->className, GetManagerSlotClassName(slot));
            EXPECT_TRUE(table.expectedTypes[slot]->IsDerivedFrom(TYPEOF(GameManager)));
        }
    }
    EXPECT_STREQ(GetManagerSlotClassName(2), "TagManager");
    EXPECT_STREQ(GetManagerSlotClassName(8), "DelayedCallManager");
    EXPECT_STREQ(GetManagerSlotClassName(26), "LightmapSettings");
    EXPECT_EQ(GetManagerInSlot(15), nullptr);
}

TEST_F(GameManagerTest, EarlyLoadFillsItsSixSlotsAndTheFullLoadTheRest)
{
    AddEarlyManagers();
    AddGlobalManager(kTagManagerSlot, TYPEOF(TagManager));
    // The preload data takes no manager slot, so the teardown sweep does not reach it. The test
    // deletes it by its id, 2000.
    persistence.entries.push_back({2000, "globalgamemanagers.assets", 1, TYPEOF(PreloadData)});

    EXPECT_EQ(LoadEarlyGameManagers("globalgamemanagers"), "");
    for (int slot : {0, 1, 6, 10, 11, 18})
        EXPECT_TRUE(IsManagerInSlot(slot)) << slot;
    // The tag manager has an entry in the same file, yet the early load leaves it alone.
    EXPECT_FALSE(IsManagerInSlot(kTagManagerSlot));
    GameManager* input = GetManagerInSlot(kInputManagerSlot);
    EXPECT_STREQ(input->GetName(), "InputManager");

    EXPECT_EQ(LoadGameManagers("globalgamemanagers", "globalgamemanagers.assets", -1), "");
    EXPECT_EQ(GetManagerInSlot(kInputManagerSlot), input);  // loaded early, resolved again
    ASSERT_TRUE(IsManagerInSlot(kTagManagerSlot));
    EXPECT_EQ(&GetTagManager(), GetManagerInSlot(kTagManagerSlot));
    // No entry was added for this slot. The full load still succeeds and leaves it empty.
    EXPECT_FALSE(IsManagerInSlot(kNavMeshProjectSettingsSlot));

    // A deleted manager leaves its slot.
    DeleteEngineObject(GetManagerInSlot(kTagManagerSlot));
    EXPECT_FALSE(IsManagerInSlot(kTagManagerSlot));
    DeleteEngineObject(ResolveInstanceID(2000));
}

TEST_F(GameManagerTest, EarlyLoadFailsOnAMissingOrMistypedManager)
{
    AddEarlyManagers();
    // Entries stand in the order they were added, so index 2 is the third one. Its replacement has
    // the same id and local id and differs in type alone.
    persistence.entries.erase(persistence.entries.begin() + 2);  // BuildSettings (local id 11)
    AddGlobalManager(kBuildSettingsSlot, TYPEOF(TagManager));
    core::string result = LoadEarlyGameManagers("globalgamemanagers");
    EXPECT_EQ(result, "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.");
    EXPECT_FALSE(IsManagerInSlot(kBuildSettingsSlot));
    // The mistyped object was kept out of its slot, so it has to be deleted through its id, 1020.
    DeleteEngineObject(ResolveInstanceID(1000 + 2 * kBuildSettingsSlot));
}

TEST_F(GameManagerTest, FullLoadReportsMissingPreloadDataAndFailedAssets)
{
    AddEarlyManagers();
    EXPECT_EQ(LoadGameManagers("globalgamemanagers", "globalgamemanagers.assets", -1), "PreloadData is missing. It should always be there.");

    persistence.entries.push_back({2000, "globalgamemanagers.assets", 1, TYPEOF(PreloadData)});
    // With the preload data present the load gets past the previous error and stops at the assets
    // file instead.
    persistence.loadFileSucceeds = false;
    EXPECT_EQ(LoadGameManagers("globalgamemanagers", "globalgamemanagers.assets", -1), "PlayerInitEngineGraphics: Loading game manager assets failed");
    DeleteEngineObject(ResolveInstanceID(2000));

    // The mask selects slots.
    for (int slot = 0; slot < kManagerCount; ++slot)
        if (GameManager* manager = GetManagerInSlot(slot))
            DeleteEngineObject(manager);
    persistence.loadFileSucceeds = true;
    // One bit stands for one slot, whereas the -1 used above has all bits set. The slots were
    // emptied before, so whatever is filled now came from this call.
    LoadGameManagers("globalgamemanagers", "globalgamemanagers.assets", 1 << kInputManagerSlot);
    EXPECT_TRUE(IsManagerInSlot(kInputManagerSlot));
    EXPECT_FALSE(IsManagerInSlot(kPlayerSettingsSlot));
    DeleteEngineObject(ResolveInstanceID(2000));
}

TEST_F(GameManagerTest, ShutdownDeletesSlots27DownTo1)
{
    TagManager* tags = CreateObjectOfType<TagManager>();
    TagManager* first = CreateObjectOfType<TagManager>();
    SetManagerInSlot(kTagManagerSlot, tags);
    SetManagerInSlot(0, first);
    // Read the id now: the shutdown deletes the object, and the pointer may not be used
    // afterwards.
    int32_t tagsID = tags->GetInstanceID();
    DeleteManagersAtShutdown();
    EXPECT_EQ(ResolveInstanceID(tagsID), nullptr);
    // Slot 0 is outside the range the shutdown clears, so its object survives and the fixture's
    // teardown deletes it.
    EXPECT_EQ(GetManagerInSlot(0), first);
}
