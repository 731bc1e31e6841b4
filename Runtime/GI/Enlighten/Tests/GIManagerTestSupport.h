#pragma once
// The runtime manager's tests: a counting double of the GI kit's update manager (every call recorded
// by name, queued removals destroying their systems when the double is flushed or updated), and a
// fixture with the active scene's lightmap settings, GI data files written under a fresh folder
// (the working folder while the test runs) and a manager that uses the double.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

class CountingUpdateManager final : public Enlighten::IUpdateManager
{
public:
    ~CountingUpdateManager() override;

    void Release() override { calls.push_back("Release"); }
    void Update() override;
    void FlushCommands() override;
    void StopWorker() override { calls.push_back("StopWorker"); }
    bool IsUpdateBusy() override { return false; }
    Enlighten::BaseSystem* FindSystem(Geo::GeoGuid guid) override;
    Enlighten::BaseProbeSet* FindProbeSet(Geo::GeoGuid guid) override;
    Enlighten::RadSystemSolutionSpace* AllocateSystemSolutionSpace(const Enlighten::RadSystemCore* core, Enlighten::IGpuTexture* irradiance,
                                                                   Enlighten::IGpuTexture* directionality, int32_t outputFormat) override;
    Enlighten::BaseSystem* AllocateSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::VisibilityData* visibility,
                                          int32_t flags) override;
    Enlighten::BaseProbeSet* AllocateProbeSet(const Enlighten::RadProbeSetCore* core, int32_t flags, const float* positions,
                                              int32_t coefficientCount, float* output, uint32_t outputSize) override;
    void SetSolverParameters(const Enlighten::UpdateManagerWorkerProperties&) override { calls.push_back("SetSolverParameters"); }
    bool AddSystem(Enlighten::BaseSystem* system) override;
    bool AddProbeSet(Enlighten::BaseProbeSet* probeSet) override;
    void RemoveSystem(Geo::GeoGuid guid, int32_t flags) override;
    void RemoveProbeSet(Geo::GeoGuid guid, int32_t flags) override;
    void RemoveLight(Geo::GeoGuid guid) override
    {
        calls.push_back("RemoveLight");
        removedLights.push_back(guid);
    }
    void ClearEnvironment(Geo::GeoGuid) override { calls.push_back("ClearEnvironment"); }
    int32_t ReleaseSolutionSpaces(Enlighten::RadSystemSolutionSpace** spaces, int32_t count) override;
    void SetEnvironment(Geo::GeoGuid, int32_t, const float*) override { calls.push_back("SetEnvironment"); }
    void MarkInputsChanged() override { calls.push_back("MarkInputsChanged"); }
    void SetUpdateCounters(int32_t counter) override { calls.push_back("SetUpdateCounters " + std::to_string(counter)); }
    bool EnqueueCommand(Enlighten::Command* command) override;
    bool AcceptsQueuedCommands() override { return true; }
    Enlighten::IUpdateManagerWorker& GetImmediateWorker() override;

    // How many recorded calls start with the text.
    int Count(const std::string& prefix) const;
    // The calls other than flushes.
    std::vector<std::string> Changes() const;

    std::vector<std::string> calls;
    // Failures to play, by call.
    bool failAllocateSystem = false;
    bool failAddSystem = false;
    bool failSolutionSpace = false;
    bool failAddProbeSet = false;

    // The light records the kit was given, and the lights it was asked to remove, in order.
    std::vector<Enlighten::DirectionalLight> directionalLights;
    std::vector<Enlighten::PointLight> pointLights;
    std::vector<Enlighten::Spotlight> spotLights;
    std::vector<Geo::GeoGuid> removedLights;

    std::map<Geo::GeoGuid, Enlighten::BaseSystem*> systems;   // added, owned
    std::map<Geo::GeoGuid, Enlighten::BaseProbeSet*> probeSets;  // added
    std::vector<Enlighten::BaseProbeSet*> allocatedProbeSets;     // every one made, owned
    std::vector<std::unique_ptr<Enlighten::RadSystemSolutionSpace>> spaces;

private:
    void RunQueuedRemovals();
    std::vector<Geo::GeoGuid> m_QueuedSystemRemovals;
    std::vector<Geo::GeoGuid> m_QueuedProbeSetRemovals;
};

// Hashes of the tests: data hash n is (n, 0x100), its system's (or probe set's) id (n, 0x200).
Hash128 GIDataHash(int n);
Hash128 GIGuid(int n);

class GIManagerTest : public GIDataTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the six files of system n (output width × height) with its id in its core.
    void WriteSystem(int n, int width = 16, int height = 16);
    // Writes the probe set n with count probes.
    void WriteProbeSet(int n, int count);
    // Appends system n to the mapping: its atlas (index; -1 for none), place in it and renderers.
    void MapSystem(int n, int atlasIndex, int offsetX = 0, int offsetY = 0, std::vector<int32_t> renderers = {});
    // Appends an atlas of the size whose first system is the mapping's system index.
    void MapAtlas(int atlasHashNumber, int atlasSize, int firstSystem);
    // A light-probe asset with probe sets (n, count) in order, made the lightmap settings' probes.
    LightProbes* SetProbes(const std::vector<std::pair<int, int>>& sets);

    EnlightenSceneMapping& Mapping() { return settings->GetEnlightenSceneMapping(); }
    AtlasedSystem* System(int n);

    TestGfxDevice device{0};
    LightmapSettings* settings = nullptr;
    CountingUpdateManager kit;
    std::unique_ptr<EnlightenRuntimeManager> manager;
    std::string previousWorkingFolder;
};
