/*
 * Keeps one static table that pairs each manager slot with the live manager and the type expected
 * there. BuildManagerTypeTable has to run before either load function, because both compare the
 * resolved object with the expected type before storing it. Loading turns a slot number into an id
 * within a file, resolves that to an object and casts it only after the type test. A manager being
 * cleaned up takes itself out of the table, so lookups by slot do not return a deleted one.
 */
#include "Runtime/Objects/Core/GameManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/StringFormat.h"

#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/Core/ObjectServices.h"

static ManagerTable gManagerTable = {};

// Indexed by slot, so the order must match ManagerSlot: an entry out of place would give its slot
// the wrong expected type and the wrong name in load errors.
static const char* const kManagerSlotClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface",
    "NavMeshProjectSettings", "Physics2DSettings", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager", "VeltoAnalyticsManager", "VeltoConnectSettings", "CrashReportManager",
    "PerformanceReportingManager", "OcclusionCullingSettings", "RenderSettings", "LightmapSettings",
    "NavMeshSettings",
};

GameManager* GetManagerInSlot(int slot) { return gManagerTable.managers[slot]; }
bool IsManagerInSlot(int slot) { return gManagerTable.managers[slot] != nullptr; }
void SetManagerInSlot(int slot, GameManager* manager) { gManagerTable.managers[slot] = manager; }
ManagerTable& GetManagerTable() { return gManagerTable; }
const char* GetManagerSlotClassName(int slot) { return kManagerSlotClassNames[slot]; }

void GameManager::CleanupBeforeDelete()
{
    for (GameManager*& slot : gManagerTable.managers)
        if (slot == this)
            slot = nullptr;
    Object::CleanupBeforeDelete();
}

void GameManager::LogCorrectedValue(const char* field, double stored, double corrected) const
{
    // %g prints six significant digits, so 0.12345678 appears as 0.123457 and two values that
    // differ only further on look the same.
    PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, GetInstanceID(), "%s: %s stored as %g, corrected to %g",
                         GetType()->className, field, stored, corrected);
}

void BuildManagerTypeTable()
{
    // A null type stored here makes LoadEarlyGameManagers fail at that slot, while
    // LoadGameManagers just skips it.
    for (int slot = 0; slot < kManagerCount; ++slot)
        gManagerTable.expectedTypes[slot] = FindTypeByName(kManagerSlotClassNames[slot]);
}

static Object* ResolveManagerObject(const char* path, int slot)
{
    ObjectPersistenceInterface* persistence = GetObjectPersistence();
    if (persistence == nullptr)
        return nullptr;
    // Local ids in the file start at 1: slot 0 is id 1 and slot 10 is id 11. Renumbering a slot
    // therefore changes which object is read.
    int32_t instanceID = persistence->GetInstanceIDFromPathAndLocalID(path, slot + 1);
    return ResolveInstanceID(instanceID);
}

core::string LoadEarlyGameManagers(const char* path)
{
    static const int kEarlySlots[] = {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot,
                                      kGraphicsSettingsSlot, kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};
    for (int slot : kEarlySlots)
    {
        Object* object = ResolveManagerObject(path, slot);
        const TypeRecord* expected = gManagerTable.expectedTypes[slot];
        if (object == nullptr || expected == nullptr || !object->Is(expected))
        {
            // The first failure ends the load: slots earlier in the list stay filled and later
            // ones are left untouched.
            gManagerTable.managers[slot] = nullptr;
            return Format("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                          kManagerSlotClassNames[slot], slot);
        }
        gManagerTable.managers[slot] = static_cast<GameManager*>(object);
    }
    return core::string();
}

core::string LoadGameManagers(const char* path, const char* assetsPath, int slotMask)
{
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // Bit n selects slot n, so a mask of 5 loads slots 0 and 2. A skipped slot keeps its
        // present manager.
        if ((slotMask & (1 << slot)) == 0 || gManagerTable.expectedTypes[slot] == nullptr)
            continue;
        Object* object = ResolveManagerObject(path, slot);
        // A missing manager, or an object of another class, leaves the slot empty.
        gManagerTable.managers[slot] = object != nullptr && object->Is(gManagerTable.expectedTypes[slot])
            ? static_cast<GameManager*>(object) : nullptr;
    }

    // Slot 0 here only yields local id 1 of the assets file; the manager table is not involved.
    Object* preload = ResolveManagerObject(assetsPath, 0);
    if (preload == nullptr || !preload->Is(TYPEOF(PreloadData)))
        return "PreloadData is missing. It should always be there.";

    ObjectPersistenceInterface* persistence = GetObjectPersistence();
    if (persistence == nullptr || !persistence->LoadPreloadedObjectsAndFile(preload, assetsPath))
        return "PlayerInitEngineGraphics: Loading game manager assets failed";
    return core::string();
}

void DeleteManagersAtShutdown()
{
    // Slot 0 is left out, so its manager is still in the table afterwards.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = gManagerTable.managers[slot];
        if (manager != nullptr)
            DeleteEngineObject(manager);
        gManagerTable.managers[slot] = nullptr;
    }
}
