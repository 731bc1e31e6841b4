/*
 * Keeps the kit's surface and sky inputs current. Changed systems wait in
 * m_PendingMaterialRenders; ProcessMaterialRenders re-renders them within a time budget and moves
 * each success to m_PendingAlbedoApplies, the list of systems whose kit buffers still need handing
 * over. ApplyAlbedo does that hand-over by queueing a command to the kit. A new emission colour
 * takes a shorter way: it edits the system's material workspace directly and then joins the same
 * apply list. UpdateEnvironment stands apart and compares a stored fingerprint to decide whether
 * the sky is sent again.
 */
#include "Runtime/GI/Enlighten/GIInputUpdates.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Platform/GIKit/GeoAllocator.h"
#include "Platform/GIKit/KitMaterial.h"
#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/Camera/Lighting/GISceneMapping.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    Geo::GeoGuid GIInputGuid(const Hash128& hash) { return Geo::GeoGuid::FromBytes(hash.bytes); }

    int64_t GIInputSteadyMilliseconds()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // Two steps: the input GUID gives the data hash, the data hash gives the cache entry. For an
    // unknown GUID dataHash is a default hash, which the caller can still print.
    RadiosityData* GIInputDataOfGuid(EnlightenRuntimeManager& manager, const Hash128& guid, Hash128& dataHash)
    {
        const auto found = manager.m_GuidToHash.find(guid);
        dataHash = found != manager.m_GuidToHash.end() ? found->second : Hash128();
        return manager.m_DataCache.FindRadiosityData(dataHash);
    }
}

GIMaterialRenderHooks MakeGIMaterialRenderHooks()
{
    GIMaterialRenderHooks hooks;
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    // The manager pointer is fixed when the hooks are made, so they must not be used once that
    // manager has been deleted.
    hooks.rerender = [manager](const Hash128& guid, const EnlightenSceneMapping& mapping, bool emission) {
        return manager != nullptr && RerenderSystemMaterials(*manager, guid, mapping, emission);
    };
    hooks.milliseconds = &GIInputSteadyMilliseconds;
    return hooks;
}

bool ProcessMaterialRenders(EnlightenRuntimeManager& manager, int budgetMilliseconds, const EnlightenSceneMapping& mapping,
                            const GIMaterialRenderHooks& hooks)
{
    const int64_t start = hooks.milliseconds();
    while (!manager.m_PendingMaterialRenders.empty())
    {
        // Copied rather than referenced, because the Erase below removes this very element from
        // the list.
        const Hash128 guid = manager.m_PendingMaterialRenders.items.front();
        // A system removed while it waited has no data left and fails here, silently.
        if (hooks.rerender(guid, mapping, GetGISettings().IsRealtimeGIEnabled()))
            (void)manager.m_PendingAlbedoApplies.Insert(guid);
        (void)manager.m_PendingMaterialRenders.Erase(guid);
        // Tested after the work, so a call with pending systems handles at least one even with a
        // budget of 0. With a budget of 5 and renders of 3 ms, the second ends at 6 and stops the
        // loop; the answer is still true if that one was the last.
        if (hooks.milliseconds() - start >= budgetMilliseconds)
            return manager.m_PendingMaterialRenders.empty();
    }
    return true;
}

bool ProcessMaterialRenders(EnlightenRuntimeManager& manager, int budgetMilliseconds, const EnlightenSceneMapping& mapping)
{
    GIMaterialRenderHooks hooks;
    hooks.rerender = [&manager](const Hash128& guid, const EnlightenSceneMapping& sceneMapping, bool emission) {
        return RerenderSystemMaterials(manager, guid, sceneMapping, emission);
    };
    hooks.milliseconds = &GIInputSteadyMilliseconds;
    return ProcessMaterialRenders(manager, budgetMilliseconds, mapping, hooks);
}

bool ApplyAlbedo(EnlightenRuntimeManager& manager, const Hash128& systemGuid)
{
    Hash128 dataHash;
    RadiosityData* data = GIInputDataOfGuid(manager, systemGuid, dataHash);
    if (data == nullptr)
    {
        ErrorStringFormat("Failed to apply albedo. SystemCoreData %s not found.", GIHashString(dataHash).c_str());
        return false;
    }
    void* albedo = data->GetAlbedoBuffer();
    void* emissive = data->GetEmissiveBuffer();
    void* workspace = data->GetDynamicMaterialWorkspace();
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = data->materialData;
    if (albedo == nullptr || emissive == nullptr || workspace == nullptr || material == nullptr)
    {
        ErrorStringFormat("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.", albedo, emissive, workspace,
                          static_cast<void*>(material));
        return false;
    }
    (void)Enlighten::UpdateAlbedoBuffer(workspace, *material, albedo);
    (void)Enlighten::UpdateEmissiveBuffer(workspace, *material, emissive);
    // Without a kit the buffers are up to date by now but nothing is queued, hence false.
    if (manager.m_UpdateManager == nullptr)
        return false;
    // The record carries bare pointers into the cache entry, and the kit reads them when the
    // command runs, so the entry must outlive the queued command.
    Enlighten::SystemAlbedoData record;
    record.m_AlbedoBuffer = albedo;
    record.m_EmissiveBuffer = emissive;
    typedef Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData> SetAlbedo;
    SetAlbedo* command = Enlighten::NewCommand<SetAlbedo>(GIInputGuid(systemGuid), &Enlighten::BaseSystem::SetAlbedoData, record);
    return command != nullptr && manager.m_UpdateManager->EnqueueCommand(command);
}

void GIEmissionToLinear(const float* rgba, float* linear)
{
    // Each channel is read before it is written, so rgba and linear may be the same array.
    for (int c = 0; c < 3; ++c)
        linear[c] = GammaToLinearSpaceValue(rgba[c]);
    linear[3] = rgba[3];
}

bool FastAlbedoUpdates(const Hash128& instanceHash, const Hash128& systemHash, RadiosityData* data, const float* rgba)
{
    if (data == nullptr)
        return false;
    void* workspace = data->GetDynamicMaterialWorkspace();
    void* emissiveTexture = data->GetEmissiveTextureData();
    void* emissiveBuffer = data->GetEmissiveBuffer();
    if (workspace == nullptr || emissiveTexture == nullptr || emissiveBuffer == nullptr || data->materialData == nullptr)
        return false;
    const Enlighten::ClusterAlbedoWorkspaceMaterialData& material = *data->materialData;

    float linear[4];
    GIEmissionToLinear(rgba, linear);
    Enlighten::MaterialGuids key;
    key.m_Instance = GIInputGuid(instanceHash);
    key.m_System = GIInputGuid(systemHash);

    // Scratch space sized by the kit for this material data and shared by the two calls below.
    void* lookup = Geo::AlignedMalloc(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(material), 16);
    // Both are called whatever the first answers.
    const bool dynamic = Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, material, key, Enlighten::kWildcardGuid,
                                                                        Enlighten::kWildcardGuid, lookup);
    const bool coloured = Enlighten::SetMaterialEmissiveColour(workspace, material, key, Enlighten::kWildcardGuid, Enlighten::kWildcardGuid,
                                                               linear, lookup);
    Geo::AlignedFree(lookup);

    int32_t width = 0, height = 0;
    if (!dynamic || !coloured || !data->GetAlbedoTextureSize(width, height))
        return false;
    Enlighten::InputTextureParams texture;
    texture.m_Pixels = emissiveTexture;
    texture.m_Width = width;
    texture.m_Height = height;
    // Eight bytes per texel without padding, the layout RerenderSystemMaterials writes: a width of
    // 64 gives a pitch of 512.
    texture.m_RowPitch = width * 8;
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, material, texture, 1, emissiveBuffer);
}

bool UpdateRendererEmissionOfManager(EnlightenRuntimeManager& manager, int32_t rendererInstanceID, const float* rgba)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* renderer = mapping.FindRendererInformation(rendererInstanceID);
    // systemId is an index into m_Systems; a negative one or one past the end means there is no
    // system to change.
    if (renderer == nullptr || renderer->systemId < 0 || size_t(renderer->systemId) >= mapping.m_Systems.size())
        return false;
    // A system has two hashes: radiositySystemHash finds its cached data, inputSystemHash names it
    // to the kit and in the pending lists.
    const EnlightenSystemInformation& system = mapping.m_Systems[size_t(renderer->systemId)];
    RadiosityData* data = manager.m_DataCache.FindRadiosityData(system.radiositySystemHash);
    // Only the emissive buffer is renewed here; the hand-over to the kit waits in the apply list,
    // where several renderers of one system collapse into one entry.
    if (!FastAlbedoUpdates(renderer->instanceHash, system.inputSystemHash, data, rgba))
        return false;
    (void)manager.m_PendingAlbedoApplies.Insert(system.inputSystemHash);
    return true;
}

void UpdateEnvironment(EnlightenRuntimeManager& manager)
{
    // With realtime GI off the fingerprint is (0, 0), so a sky sent earlier is cleared once and
    // the next call returns early.
    const Hash128 source = GetGISettings().IsRealtimeGIEnabled() ? HashEnvironment() : Hash128(0, 0);
    if (source.Half(0) == manager.m_EnvironmentSource[0] && source.Half(1) == manager.m_EnvironmentSource[1])
        return;
    Enlighten::IUpdateManager* kit = manager.m_UpdateManager;
    // Leaves the stored fingerprint alone, so the change is still seen once there is a kit.
    if (kit == nullptr)
        return;
    const Geo::GeoGuid guid = GIInputGuid(manager.m_EnvironmentGuid);
    if (source.Half(0) != 0 || source.Half(1) != 0)
    {
        const int32_t resolution = manager.m_EnvironmentResolution;
        // In bytes: a resolution of 16 needs 16 x 16 x 96 = 24576, which is 6144 floats.
        const int32_t needed = resolution * resolution * 96;
        // The buffer is reused while the resolution stays the same. After a failed allocation the
        // size stays 0, so the next changed fingerprint tries again.
        if (manager.m_EnvironmentBufferSize != needed)
        {
            free(manager.m_EnvironmentBuffer);
            manager.m_EnvironmentBuffer = nullptr;
            manager.m_EnvironmentBufferSize = 0;
            void* buffer = nullptr;
            if (needed > 0 && posix_memalign(&buffer, 16, size_t(needed)) == 0)
            {
                manager.m_EnvironmentBuffer = buffer;
                manager.m_EnvironmentBufferSize = needed;
            }
        }
        float* values = static_cast<float*>(manager.m_EnvironmentBuffer);
        if (values != nullptr && CaptureEnvironment(resolution, values))
            kit->SetEnvironment(guid, resolution, values);
        else
            kit->ClearEnvironment(guid);
    }
    else
        kit->ClearEnvironment(guid);
    kit->MarkInputsChanged();
    // Stored after a failed capture as well, so the capture is not repeated while the fingerprint
    // stays the same.
    manager.m_EnvironmentSource[0] = source.Half(0);
    manager.m_EnvironmentSource[1] = source.Half(1);
}
