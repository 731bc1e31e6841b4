#pragma once
// Game managers: the singleton engine objects of project-wide settings and services, and the four
// per-scene settings objects, reached through one table of 28 slots.
#include "Runtime/Utilities/CoreString.h"

#include "Runtime/Objects/Core/BaseObject.h"

enum ManagerSlot
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshProjectSettingsSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kClusterInputManagerSlot = 17,
    kRuntimeInitializeOnLoadManagerSlot = 18,
    kCloudWebServicesManagerSlot = 19,
    kVeltoAnalyticsManagerSlot = 20,
    kVeltoConnectSettingsSlot = 21,
    kCrashReportManagerSlot = 22,
    kPerformanceReportingManagerSlot = 23,
    kOcclusionCullingSettingsSlot = 24,
    kRenderSettingsSlot = 25,
    kLightmapSettingsSlot = 26,
    kNavMeshSettingsSlot = 27,
    kManagerCount = 28,
    kGlobalManagerCount = 24,  // slots 0 to 23 hold global managers, 24 to 27 the scene's
};

class GameManager : public Object
{
public:
    explicit GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(GameManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GameManager); }

    // Leaves every slot of the manager table that holds this manager.
    void CleanupBeforeDelete() override;

    virtual bool AnswersManagerQuery() const { return true; }
    // For consistency checks: one warning per stored value corrected, with the manager as context:
    // "<class>: <field> stored as <stored>, corrected to <corrected>".
    void LogCorrectedValue(const char* field, double stored, double corrected) const;
    // Called on the managers of slots 13 and 14 when the application quits, and every frame.
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
};

class GlobalGameManager : public GameManager
{
public:
    explicit GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(GlobalGameManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GlobalGameManager); }
    const char* GetName() const override { return GetType()->className; }
};

class LevelGameManager : public GameManager
{
public:
    explicit LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(LevelGameManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LevelGameManager); }
    const char* GetName() const override { return GetType()->className; }
};

struct ManagerTable
{
    GameManager* managers[kManagerCount];
    const TypeRecord* expectedTypes[kManagerCount];
};

// Slot numbers are trusted (0 to 27).
GameManager* GetManagerInSlot(int slot);
bool IsManagerInSlot(int slot);
void SetManagerInSlot(int slot, GameManager* manager);
ManagerTable& GetManagerTable();
// The expected class name of a slot ("PlayerSettings" for slot 0 ...).
const char* GetManagerSlotClassName(int slot);

// Fills each slot's expected type by the exact class name; null when the build has no such class.
void BuildManagerTypeTable();
// Loads slots 0, 1, 10, 6, 11 and 18 from the file; empty on success, else the error message.
core::string LoadEarlyGameManagers(const char* path);
// Loads every masked global slot, then the preload data and the objects of the assets file.
core::string LoadGameManagers(const char* path, const char* assetsPath, int slotMask);
// Engine shutdown: deletes the managers of slots 27 down to 1.
void DeleteManagersAtShutdown();
