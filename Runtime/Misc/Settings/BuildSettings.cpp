/*
 * Stores the settings the build wrote for the player: scenes, plug-ins, tags, feature switches,
 * version, and class and script hashes. One Transfer method serves both reading and writing. When
 * reading, it checks the version as soon as that is known and ends the process if the data is too
 * old, before the fields that follow are read. Class hashes pass through a stored form that holds
 * ids in place of type pointers. After the load, AwakeAfterLoad derives the level names from the
 * scene paths.
 */
#include "Runtime/Misc/Settings/BuildSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Files/DataDamage.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/StringFormat.h"
#include "Runtime/Utilities/Version.h"

namespace
{
    // The place in this array ties three things together: the name in the data, the default below
    // and the element of m_Switches. For example, index 6 is "hasShadows" and starts as true. The
    // order is also the stored order, so a new switch cannot simply be put in the middle.
    const char* const kBuildSwitchNames[BuildSettings::kSwitchCount] = {
        "reservedSwitch1", "reservedSwitch2", "reservedSwitch3", "reservedSwitch4", "reservedSwitch5",
        "reservedSwitch6", "hasShadows", "hasSoftShadows", "hasLocalLightShadows", "reservedSwitch7",
        "enableDynamicBatching", "isDebugBuild", "usesOnMouseEvents", "hasClusterRendering",
    };
    const bool kBuildSwitchDefaults[BuildSettings::kSwitchCount] = {
        false, false, false, false, false, false, true, true, true, false, true, true, true, false,
    };
    // The oldest build settings this player reads.
    const char kOldestCompatibleBuildVersion[] = "5.0.0a1";

    // A class hash as stored: the persistent class id ("Type*", -1 for none) and the hash.
    struct StoredClassHash
    {
        // The id stands for the type in the data because a TypeRecord pointer has meaning only
        // within one process.
        int32_t classID = -1;
        BuildHash128 hash;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The type strings make the stored array describe itself as a map from a type to its
            // hash.
            transfer.TransferWithTypeString(classID, "first", "Type*");
            transfer.Transfer(hash, "second");
        }
    };

    // Orders by type address, then by the two halves of the hash, so two entries tie only when
    // both type and hash are equal. The address order holds for this process alone. The casts to
    // uintptr_t give unrelated pointers a defined order.
    bool ClassHashLess(const BuildClassHash& a, const BuildClassHash& b)
    {
        const uintptr_t typeA = reinterpret_cast<uintptr_t>(a.type);
        const uintptr_t typeB = reinterpret_cast<uintptr_t>(b.type);
        if (typeA != typeB)
            return typeA < typeB;
        if (a.hash.Half(0) != b.hash.Half(0))
            return a.hash.Half(0) < b.hash.Half(0);
        return a.hash.Half(1) < b.hash.Half(1);
    }
}

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_PreloadedPlugins(kMemManager)
    , m_EnabledVRDevices(kMemManager)
    , m_BuildTags(kMemManager)
    , m_RuntimeClassHashes(kMemManager)
    , m_ScriptHashes(kMemManager)
    , m_Version("1.6.0")
    , m_GraphicsAPIs(kMemDynamicArray)
{
    // Sets the switches before any data is read, so one that the data does not hold keeps its
    // default.
    std::copy(kBuildSwitchDefaults, kBuildSwitchDefaults + kSwitchCount, m_Switches);
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    // The names are derived, not stored. Clearing first keeps a second awake from appending them
    // again: three scene paths give level0, level1 and level2 each time.
    m_Scenes.levelNames.clear();
    for (size_t i = 0; i < m_Scenes.scenePaths.size(); ++i)
        m_Scenes.levelNames.push_back(Format("level%d", int(i)));
}

core::string BuildSettings::GetScenePath(int buildIndex) const
{
    // The sign is tested before the cast, since a negative index would turn into a very large
    // size_t. Outside the list the answer is an empty string.
    if (buildIndex < 0 || size_t(buildIndex) >= m_Scenes.scenePaths.size())
        return core::string();
    return m_Scenes.scenePaths[size_t(buildIndex)];
}

void BuildSettings::CheckVersion() const
{
    // Strictly less, so data of exactly the oldest version passes. The constructor's "1.6.0" is
    // below that limit, so a read that leaves it in place ends here too.
    if (ParseVersion(m_Version) < ParseVersion(kOldestCompatibleBuildVersion))
    {
        // Data of an older engine: nothing after this point can be trusted to have its layout.
        ErrorString("Incompatible build settings.");
        // A version that did not read is damaged data, which is named first.
        (void)PrintDamagedDataFileQuit();
        // _Exit runs no destructors or exit handlers and need not flush the C streams, so the
        // messages are flushed by hand first.
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

template<class TransferFunction>
void BuildSettings::TransferClassHashes(TransferFunction& transfer)
{
    // Filled from the member when writing and left empty when reading, where the transfer fills
    // it.
    dynamic_array<StoredClassHash> stored(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        stored.resize(m_RuntimeClassHashes.size());
        for (size_t i = 0; i < stored.size(); ++i)
        {
            const TypeRecord* type = m_RuntimeClassHashes[i].type;
            // An entry without a type is written as -1, which the read below turns back into no
            // type.
            stored[i].classID = type != nullptr ? type->GetPersistentTypeID() : -1;
            stored[i].hash = m_RuntimeClassHashes[i].hash;
        }
    }
    transfer.TransferWithTypeString(stored, "runtimeClassHashes", "map");
    // Stops after a write, and also when the data has no such property; the hashes already held
    // then stay as they were.
    if (!transfer.IsReading() || !transfer.DidReadLastProperty())
        return;
    m_RuntimeClassHashes.resize(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
    {
        // Ids of classes this build lacks map to the registry's placeholder; -1 to no type.
        m_RuntimeClassHashes[i].type = GetTypeRegistry().FindOrCreatePlaceholderByPersistentID(stored[i].classID);
        m_RuntimeClassHashes[i].hash = stored[i].hash;
    }
    // The order in the data means nothing for this process's addresses, so the list is sorted
    // again once the types are resolved.
    std::sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), &ClassHashLess);
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Scenes.scenePaths, "scenes");
    transfer.Align();
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    transfer.Align();
    transfer.Transfer(m_EnabledVRDevices, "enabledVRDevices");
    transfer.Align();
    transfer.Transfer(m_BuildTags, "buildTags");
    transfer.Align();
    GUIDField guid{ m_BuildGUID };
    transfer.Transfer(guid, "buildGUID");
    // Each switch is a field with its own name, and the alignment follows the last one, not each.
    for (int i = 0; i < kSwitchCount; ++i)
        transfer.Transfer(m_Switches[i], kBuildSwitchNames[i]);
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    // Has to come after m_Version is read and before the hashes, whose layout depends on the
    // version being supported. Writing skips it, so saving can never end the process here.
    if (transfer.IsReading())
        CheckVersion();
    TransferClassHashes(transfer);
    transfer.TransferWithTypeString(m_ScriptHashes, "scriptHashes", "map");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(BuildSettings)

BuildSettings* GetBuildSettingsPtr() { return static_cast<BuildSettings*>(GetManagerInSlot(kBuildSettingsSlot)); }
