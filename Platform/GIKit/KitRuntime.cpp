#include "Platform/GIKit/KitRuntime.h"

#include "Platform/GIKit/KitMaterial.h"

namespace Enlighten
{
    const float kFalloffSamplePositions[16] = {};
    void InitialiseFalloffTable(float* table)
    {
        for (int i = 0; i < 16; ++i)
            table[i] = 0.0f;
    }
    float EvaluateFalloff(const float*, float) { return 0.0f; }
    bool ExecuteWorkerStep(MultithreadCpuWorker*, int32_t) { return false; }

    bool RadSystemSolutionSpace::Solve(const SolveContext&) { return false; }
    void RadSystemSolutionSpace::CommitOutputs() {}
    bool RadSystemSolutionSpace::IsOutputValid(bool directional) const { return m_Valid[directional ? 1 : 0]; }

    BaseSystem::~BaseSystem() {}
    void BaseSystem::SetSolutionSpaces(RadSystemSolutionSpace** spaces, int32_t count)
    {
        m_SolutionSpaceCount = count < 0 ? 0 : (count > 4 ? 4 : count);
        for (int32_t i = 0; i < m_SolutionSpaceCount; ++i)
            m_SolutionSpaces[i] = spaces[i];
    }
    void BaseSystem::SetAlbedoData(SystemAlbedoData data) { m_AlbedoData = data; }
    const float* BaseSystem::GetBounceBuffer() const { return nullptr; }
    bool BaseSystem::IsBounceBufferValid() const { return false; }
    CpuSystem::~CpuSystem() {}
    bool CpuSystem::Solve(const SolveContext& context)
    {
        RadSystemSolutionSpace* space = GetSolutionSpace(0);
        if (space == nullptr || !space->Solve(context))
            return false;
        space->CommitOutputs();
        return space->IsOutputValid(false);
    }
    void BaseProbeSet::Release() {}

    MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties) {}
    MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager() {}
    void MultithreadCpuUpdateManager::Release() { Geo::DeleteObject(this); }
    void MultithreadCpuUpdateManager::Update() {}
    void MultithreadCpuUpdateManager::FlushCommands() {}
    void MultithreadCpuUpdateManager::StopWorker() {}
    bool MultithreadCpuUpdateManager::IsUpdateBusy() { return false; }
    BaseSystem* MultithreadCpuUpdateManager::FindSystem(Geo::GeoGuid) { return nullptr; }
    BaseProbeSet* MultithreadCpuUpdateManager::FindProbeSet(Geo::GeoGuid) { return nullptr; }
    RadSystemSolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore*, IGpuTexture*, IGpuTexture*, int32_t)
    {
        return nullptr;
    }
    BaseSystem* MultithreadCpuUpdateManager::AllocateSystem(const InputWorkspace*, const VisibilityData*, int32_t) { return nullptr; }
    BaseProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore*, int32_t, const float*, int32_t, float*, uint32_t)
    {
        return nullptr;
    }
    void MultithreadCpuUpdateManager::SetSolverParameters(const UpdateManagerWorkerProperties&) {}
    bool MultithreadCpuUpdateManager::AddSystem(BaseSystem*) { return false; }
    bool MultithreadCpuUpdateManager::AddProbeSet(BaseProbeSet*) { return false; }
    void MultithreadCpuUpdateManager::RemoveSystem(Geo::GeoGuid, int32_t) {}
    void MultithreadCpuUpdateManager::RemoveProbeSet(Geo::GeoGuid, int32_t) {}
    void MultithreadCpuUpdateManager::RemoveLight(Geo::GeoGuid) {}
    void MultithreadCpuUpdateManager::ClearEnvironment(Geo::GeoGuid) {}
    int32_t MultithreadCpuUpdateManager::ReleaseSolutionSpaces(RadSystemSolutionSpace**, int32_t) { return 0; }
    void MultithreadCpuUpdateManager::SetEnvironment(Geo::GeoGuid, int32_t, const float*) {}
    void MultithreadCpuUpdateManager::MarkInputsChanged() {}
    void MultithreadCpuUpdateManager::SetUpdateCounters(int32_t) {}
    bool MultithreadCpuUpdateManager::EnqueueCommand(Command* command)
    {
        if (command)
        {
            command->~Command();
            Geo::AlignedFree(command);
        }
        return false;
    }
    bool MultithreadCpuUpdateManager::AcceptsQueuedCommands() { return true; }
    IUpdateManagerWorker& MultithreadCpuUpdateManager::GetImmediateWorker()
    {
        static struct : IUpdateManagerWorker
        {
            BaseSystem* FindSystem(Geo::GeoGuid) override { return nullptr; }
            BaseProbeSet* FindProbeSet(Geo::GeoGuid) override { return nullptr; }
            void UpdateLight(const DirectionalLight&) override {}
            void UpdateLight(const PointLight&) override {}
            void UpdateLight(const Spotlight&) override {}
        } s_Worker;
        return s_Worker;
    }
    CpuSystem* MultithreadCpuUpdateManager::ConstructSystem() { return Geo::NewObject<CpuSystem>(); }

    Geo::GeoGuid GetSystemGuid(const RadSystemCore& core) { return Geo::GeoGuid::FromBytes(core.header); }
    Geo::GeoGuid GetProbeSetGuid(const RadProbeSetCore& core) { return Geo::GeoGuid::FromBytes(core.header); }

    bool InitialiseAlbedoBufferFromTexture(void*, const ClusterAlbedoWorkspaceMaterialData&, const InputTextureParams&, int32_t, void*) { return false; }
    bool InitialiseEmissiveBufferFromTexture(void*, const ClusterAlbedoWorkspaceMaterialData&, const InputTextureParams&, int32_t, void*) { return false; }
    bool UpdateAlbedoBuffer(void*, const ClusterAlbedoWorkspaceMaterialData&, void*) { return false; }
    bool UpdateEmissiveBuffer(void*, const ClusterAlbedoWorkspaceMaterialData&, void*) { return false; }
    uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData&) { return 16; }
    bool InitialiseMaterialEmissiveAsDynamic(void*, const ClusterAlbedoWorkspaceMaterialData&, const MaterialGuids&, Geo::GeoGuid, Geo::GeoGuid, void*) { return false; }
    bool SetMaterialEmissiveColour(void*, const ClusterAlbedoWorkspaceMaterialData&, const MaterialGuids&, Geo::GeoGuid, Geo::GeoGuid, const float*, void*) { return false; }
}
