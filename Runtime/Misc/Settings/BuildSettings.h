#pragma once
// The build settings (class 141, manager slot 10): the scenes in build order, the graphics APIs the
// build was made for, the renderer's and the analytics client's feature switches and the build's
// identity (GUID, engine version text, tags). Read once at start-up, never written by the player.
#include "Runtime/Misc/Settings/SettingsFieldTypes.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"

struct BuildClassHash
{
    const TypeRecord* type = nullptr;  // null for the stored class id -1
    BuildHash128 hash;
};

struct BuildScriptHash
{
    BuildHash128 first;
    BuildHash128 second;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

class BuildSettings : public GlobalGameManager
{
public:
    BuildSettings(MemLabelId label, ObjectCreationMode mode);
    ~BuildSettings() override;

    const TypeRecord* GetType() const override { return TYPEOF(BuildSettings); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(BuildSettings); }

    // Names the player data of each scene: "level0", "level1" ...; and makes this object's scene
    // lists the ones scene loading reads.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The scene path of a build index; empty outside the list.
    core::string GetScenePath(int buildIndex) const;
    // The build index of a scene named by its path or its short name, or -1.
    int SceneNameToIndex(const char* name) const { return m_Scenes.SceneNameToIndex(name); }
    int GetSceneCount() const { return int(m_Scenes.scenePaths.size()); }
    const BuildSettingsScenes& GetScenes() const { return m_Scenes; }
    void SetScenePaths(const dynamic_array<core::string>& paths) { m_Scenes.scenePaths = paths; }

    // The fourteen build switches, in their stored order; the reserved ones are kept and not acted upon.
    enum Switch
    {
        kReservedSwitch1, kReservedSwitch2, kReservedSwitch3, kReservedSwitch4, kReservedSwitch5,
        kReservedSwitch6, kHasShadows, kHasSoftShadows, kHasLocalLightShadows, kReservedSwitch7,
        kEnableDynamicBatching, kIsDebugBuild, kUsesOnMouseEvents, kHasClusterRendering, kSwitchCount
    };
    bool GetSwitch(Switch which) const { return m_Switches[which]; }
    void SetSwitch(Switch which, bool value) { m_Switches[which] = value; }
    bool HasShadows() const { return m_Switches[kHasShadows]; }
    bool HasSoftShadows() const { return m_Switches[kHasSoftShadows]; }
    bool HasLocalLightShadows() const { return m_Switches[kHasLocalLightShadows]; }
    bool EnableDynamicBatching() const { return m_Switches[kEnableDynamicBatching]; }
    bool IsDebugBuild() const { return m_Switches[kIsDebugBuild]; }
    bool UsesOnMouseEvents() const { return m_Switches[kUsesOnMouseEvents]; }
    // "hasShadows" in the low byte, "hasSoftShadows" in the high byte.
    uint16_t GetShadowSwitches() const { return uint16_t(m_Switches[kHasShadows] | (m_Switches[kHasSoftShadows] << 8)); }

    const core::string& GetVersion() const { return m_Version; }
    void SetVersion(const core::string& version) { m_Version = version; }
    const core::string& GetAuthToken() const { return m_AuthToken; }
    const GUID& GetBuildGUID() const { return m_BuildGUID; }
    void SetBuildGUID(const GUID& guid) { m_BuildGUID = guid; }
    const dynamic_array<core::string>& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const dynamic_array<core::string>& GetEnabledVRDevices() const { return m_EnabledVRDevices; }
    dynamic_array<core::string>& GetEnabledVRDevices() { return m_EnabledVRDevices; }
    dynamic_array<core::string>& GetBuildTags() { return m_BuildTags; }
    // Sorted by type record address, then by the hash's two halves.
    const dynamic_array<BuildClassHash>& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    dynamic_array<BuildClassHash>& GetRuntimeClassHashes() { return m_RuntimeClassHashes; }
    dynamic_array<BuildScriptHash>& GetScriptHashes() { return m_ScriptHashes; }
    // Renderer codes in order of preference (16 Metal, 11 OpenGL ES 3, 8 OpenGL ES 2).
    const dynamic_array<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }
    dynamic_array<int32_t>& GetGraphicsAPIs() { return m_GraphicsAPIs; }

private:
    template<class TransferFunction>
    void TransferClassHashes(TransferFunction& transfer);
    void CheckVersion() const;

    BuildSettingsScenes m_Scenes;
    dynamic_array<core::string> m_PreloadedPlugins;
    dynamic_array<core::string> m_EnabledVRDevices;
    dynamic_array<core::string> m_BuildTags;
    GUID m_BuildGUID = GUID{{0, 0, 0, 0}};
    dynamic_array<BuildClassHash> m_RuntimeClassHashes;
    dynamic_array<BuildScriptHash> m_ScriptHashes;
    bool m_Switches[kSwitchCount];
    core::string m_AuthToken;
    core::string m_Version;
    dynamic_array<int32_t> m_GraphicsAPIs;
};

// The manager in slot 10, or null before the early managers are loaded.
BuildSettings* GetBuildSettingsPtr();
