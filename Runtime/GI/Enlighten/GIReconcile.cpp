// Making the kit's systems and probe sets equal to a target set of data hashes: the diff, the
// removals, the additions with their atlas textures and output rectangles, the realtime light-probe
// coefficient array the kit writes into, and the publication of the atlases to the lightmap settings.
#include <cstring>

#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GIManagerAtlasedSystem.h"
#include "Runtime/GI/Enlighten/GIOutputTextures.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"

namespace
{
    Geo::GeoGuid GIReconcileGuid(const Hash128& hash) { return Geo::GeoGuid::FromBytes(hash.bytes); }

    // Without lightmap settings the callers get a reference to a static empty mapping, so they
    // need no null test of their own.
    const EnlightenSceneMapping& GIReconcileMapping()
    {
        static const EnlightenSceneMapping s_EmptyMapping;
        LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? settings->GetEnlightenSceneMapping() : s_EmptyMapping;
    }

    int32_t GIOutputTextureFormat(int output) { return output == 0 ? GetGIIrradianceTextureFormat() : 4; }
    // Has to agree with GIOutputTextureFormat: for output 0, texture format 22 goes with kit
    // format 11. In the other cases the pair is 4 and 3.
    int32_t GIOutputKitFormat(int output) { return output == 0 && GetGIIrradianceTextureFormat() == 22 ? 11 : 3; }

    // The texture of the slot, made when it does not resolve.
    Texture2D* GIReconcileSlotTexture(AtlasTextureSet& set, int slot, int atlasSize, int32_t type)
    {
        Texture2D* texture = set.GetTexture(slot);
        if (texture != nullptr)
            return texture;
        // A new texture is flagged for apply and marked as not valid until something has been
        // written to it. If building fails, id 0 is stored and null returned, so the next call for
        // this slot tries again.
        texture = BuildSystemTexture(atlasSize, atlasSize, type, &kMemGI);
        set.textures[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
        set.needsApply[slot] = 1;
        set.valid[slot] = 0;
        return texture;
    }

    // Copies the system's chart colours into texture 2 at its place in the atlas.
    void GIReconcileCopyChartColours(Texture2D& atlas, const Geo::GeoRGBXTexture* rgbx, int x, int y)
    {
        if (rgbx == nullptr || rgbx->GetTexels() == nullptr)
            return;
        const int32_t width = int32_t(rgbx->GetWidth()), height = int32_t(rgbx->GetHeight());
        // The sums are made in 64 bits so that a large offset cannot wrap around and pass the
        // test. A system that does not fit is left out whole, never clipped.
        if (x < 0 || y < 0 || int64_t(x) + width > atlas.GetDataWidth() || int64_t(y) + height > atlas.GetDataHeight())
            return;
        ImageReference destination;
        if (!atlas.GetWritableImageReference(destination, 0, 0))
            return;
        // The texels are read as tightly packed rows in the atlas's own format, so the chart
        // texture must have that layout. The const_cast is there because ImageReference takes a
        // writable pointer; this image is only the source of the blit.
        const ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, atlas.GetTextureFormat()), atlas.GetTextureFormat(),
                                    const_cast<uint8_t*>(rgbx->GetTexels()));
        BlitImage(destination, x, y, source);
    }
}

// Three maps have to stay in step: m_SystemsByHash leads from data hash to guid, m_Systems from
// guid to system, and m_GuidToHash from guid back to data hash. Removals run first, then
// additions, and the data of removed systems is released last. With additive set, systems missing
// from the target stay, and as toRemove is then empty nothing is unloaded either.
void EnlightenRuntimeManager::ReconcileSystems(SortedHashSet& target, bool additive, bool unload)
{
    std::vector<Hash128> toAdd;
    std::vector<SortedHashMap::Entry> toRemove;
    const size_t changes = DiffSortedHashMap(m_SystemsByHash, target, toAdd, toRemove);
    if (changes == 0 || m_UpdateManager == nullptr)
        return;
    if (additive)
        toRemove.clear();

    for (const SortedHashMap::Entry& entry : toRemove)
    {
        auto found = m_Systems.find(entry.value);
        if (found != m_Systems.end() && found->second != nullptr)
        {
            // The solution space is released while the system can still be looked up; after
            // RemoveSystem and the erasing below, this pointer must not be used.
            AtlasedSystem* system = found->second;
            Enlighten::RadSystemSolutionSpace* space = system->GetSolutionSpace(system->GetCurrentSolutionSpaceIndex());
            if (space != nullptr)
                (void)m_UpdateManager->ReleaseSolutionSpaces(&space, 1);
        }
        m_UpdateManager->RemoveSystem(GIReconcileGuid(entry.value), 0);
        m_GuidToHash.erase(entry.value);
        m_Systems.erase(entry.value);
        (void)m_SystemsByHash.Erase(entry.key);
        (void)m_PendingAlbedoApplies.Erase(entry.value);
    }

    const EnlightenSceneMapping& mapping = GIReconcileMapping();
    // Chosen by the same test for format 22 as the kit format of output 0, so that the solver's
    // encoding matches the pixels it writes.
    const int32_t irradianceOutput = GetGIIrradianceTextureFormat() == 22 ? Enlighten::kIrradianceOutputRGB9E5 : Enlighten::kIrradianceOutputRGBM;
    for (const Hash128& hash : toAdd)
    {
        const core::string name = GIHashString(hash);
        RadiosityData* data = m_DataCache.FindRadiosityData(hash);
        if (data == nullptr || data->systemCore == nullptr)
        {
            // A system that fails here or further down is not entered in the maps. Its hash
            // therefore shows up as an addition again in the next diff and is tried once more.
            ErrorStringFormat("Error adding Enlighten system data: %s. RadiosityData is missing.", name.c_str());
            continue;
        }
        Hash128 guid;
        // The guid is the first 16 bytes of the core's header. It is both the name the kit knows
        // the system by and the key of m_Systems.
        memcpy(guid.bytes, data->systemCore->header, sizeof(guid.bytes));
        const Geo::GeoGuid kitGuid = GIReconcileGuid(guid);

        Enlighten::BaseSystem* allocated = m_UpdateManager->AllocateSystem(data->inputWorkspace, data->visibilityData, 1);
        if (allocated == nullptr)
        {
            ErrorStringFormat("Error adding Enlighten system %s: Failed to allocate system.", name.c_str());
            continue;
        }
        // The cast is unchecked: it relies on the update manager's AllocateSystem making
        // AtlasedSystem objects.
        AtlasedSystem* system = static_cast<AtlasedSystem*>(allocated);
        if (!m_UpdateManager->AddSystem(system))
        {
            m_UpdateManager->RemoveSystem(kitGuid, 0);
            ErrorStringFormat("Error adding Enlighten system %s: Failed to add system to manager.", name.c_str());
            continue;
        }

        // The atlas rectangle the kit writes the outputs into. A rectangle outside the atlas would
        // have the kit write past the texture's pixels, so such a system gets no textures.
        const int32_t width = data->systemCore->GetOutputWidth(), height = data->systemCore->GetOutputHeight();
        const EnlightenSystemInformation* information = mapping.FindSystemByHash(guid);
        const EnlightenSystemAtlasInformation* atlas = mapping.GetSystemAtlas(information);
        // For an atlas of 512 texels, an offset of 480 with a width of 64 reaches 544 and is
        // refused. The system itself is still added, with both outputs null, just like one that
        // has no entry in the mapping.
        if (information != nullptr && atlas != nullptr &&
            (information->atlasOffsetX < 0 || information->atlasOffsetY < 0 || width <= 0 || height <= 0 ||
             int64_t(information->atlasOffsetX) + width > atlas->atlasSize || int64_t(information->atlasOffsetY) + height > atlas->atlasSize))
        {
            ErrorStringFormat("Error adding Enlighten system %s: its output of %dx%d at (%d, %d) lies outside its atlas of %dx%d texels.",
                              name.c_str(), width, height, information->atlasOffsetX, information->atlasOffsetY, atlas->atlasSize,
                              atlas->atlasSize);
            atlas = nullptr;
        }
        if (information != nullptr && atlas != nullptr)
        {
            // One reference per system: the creator's, or one more for each further system.
            auto found = m_AtlasTextures.find(atlas->atlasHash);
            AtlasTextureSet* set;
            if (found != m_AtlasTextures.end())
            {
                set = found->second;
                set->useCount.fetch_add(1, std::memory_order_acq_rel);
            }
            else
            {
                set = new AtlasTextureSet();
                m_AtlasTextures[atlas->atlasHash] = set;
            }
            // Set directly after the count was taken, because the destructor of AtlasedSystem
            // gives that count back through this pointer.
            system->textures = set;
            for (int output = 0; output < 2; ++output)
            {
                Texture2D* texture = GIReconcileSlotTexture(*set, output, atlas->atlasSize, output == 0 ? kGITextureIrradiance : kGITextureDirectionality);
                if (output == 1)
                {
                    // Slot 2 is no kit output. It holds the chart colours, is filled once here
                    // from the system's data, and is handled in the pass for output 1 so that it
                    // happens once per system.
                    if (Texture2D* charts = GIReconcileSlotTexture(*set, 2, atlas->atlasSize, kGITextureDirectionality))
                    {
                        GIReconcileCopyChartColours(*charts, data->rgbxTexture, information->atlasOffsetX, information->atlasOffsetY);
                        set->needsApply[2] = 1;
                        set->valid[2] = 1;
                    }
                }
                if (texture == nullptr)
                    continue;
                // Unsharing comes before the address is taken, since the updater is handed a raw
                // pointer into this texture's pixels.
                texture->UnshareImageData();
                SharedTextureData* pixels = texture->GetImageData();
                if (pixels == nullptr || pixels->GetData() == nullptr)
                    continue;
                const int32_t format = texture->GetTextureFormat();
                const int32_t rowBytes = GetRowBytesFromWidthAndFormat(atlas->atlasSize, format);
                // For an offset of (32, 16) in an atlas 512 wide with 4 bytes per pixel, a row is
                // 2048 bytes and the address lies 16 x 2048 + 32 x 4 = 32896 bytes into the
                // pixels.
                uint8_t* address = pixels->GetData() + int64_t(information->atlasOffsetY) * rowBytes +
                                   int64_t(information->atlasOffsetX) * GetBytesPerPixel(format);
                // The pitch is that of a full atlas row, not of the system's width, so each row
                // the kit writes lands directly below the last one in the atlas.
                const int32_t pitch = GetRowBytesFromWidthAndFormat(atlas->atlasSize, GIOutputTextureFormat(output));
                VeltoGPUTextureUpdater* updater =
                    CreateVeltoGPUTextureUpdater(GIOutputKitFormat(output), pitch, address, width, height, GetActiveColorSpace(), output);
                // If no GPU texture could be made, nothing has taken over the updater and it is
                // released here. Otherwise it goes with the texture, which the system releases in
                // its destructor.
                system->outputs[output] = CreateVeltoGPUTexture(updater);
                if (system->outputs[output] == nullptr && updater != nullptr)
                    updater->Release();
            }
        }

        Enlighten::RadSystemSolutionSpace* space =
            m_UpdateManager->AllocateSystemSolutionSpace(data->systemCore, system->outputs[0], system->outputs[1], irradianceOutput);
        if (space == nullptr)
        {
            m_UpdateManager->RemoveSystem(kitGuid, 0);
            ErrorStringFormat("Error adding Enlighten system %s: Failed to allocate system solution space.", name.c_str());
            continue;
        }
        system->SetSolutionSpaces(&space, 1);
        // The command names its system by guid, so it is queued only after AddSystem has made that
        // guid known to the kit.
        typedef Enlighten::SetParameterCommand<Enlighten::BaseSystem, Geo::GeoGuid> SystemEnvironmentCommand;
        (void)m_UpdateManager->EnqueueCommand(
            Enlighten::NewCommand<SystemEnvironmentCommand>(kitGuid, &Enlighten::BaseSystem::SetEnvironmentGuid, GIReconcileGuid(m_EnvironmentGuid)));

        // Only a system that passed every step above is recorded, and all three maps are filled
        // together. The guid is also put among the pending material renders.
        m_SystemsByHash.Append(hash, guid);
        m_Systems[guid] = system;
        m_GuidToHash[guid] = hash;
        (void)m_PendingMaterialRenders.Insert(guid);
    }

    m_UpdateManager->SetUpdateCounters(-1);
    if (unload)
        for (const SortedHashMap::Entry& entry : toRemove)
        {
            // Queued commands are run before the data goes, so that none is left to work on a
            // system whose data has been released.
            m_UpdateManager->FlushCommands();
            m_DataCache.ReleaseSystem(entry.key);
        }
}

// Follows the same steps as ReconcileSystems, but the kit writes straight into m_ProbeSHOutput.
// AdjustProbeOutput must therefore have sized that array for the target before sets are added
// here.
void EnlightenRuntimeManager::ReconcileProbeSets(SortedHashSet& target, const ProbeSetIndexMap& probeTable, bool unload)
{
    std::vector<Hash128> toAdd;
    std::vector<SortedHashMap::Entry> toRemove;
    if (DiffSortedHashMap(m_ProbeSetsByHash, target, toAdd, toRemove) == 0 || m_UpdateManager == nullptr)
        return;

    for (const SortedHashMap::Entry& entry : toRemove)
    {
        m_UpdateManager->RemoveProbeSet(GIReconcileGuid(entry.value), 0);
        m_GuidToHash.erase(entry.value);
        m_ProbeSets.erase(entry.value);
        (void)m_ProbeSetsByHash.Erase(entry.key);
    }

    for (const Hash128& hash : toAdd)
    {
        const core::string name = GIHashString(hash);
        ProbeSetData* data = m_DataCache.FindProbeSetData(hash);
        if (data == nullptr || data->probeSetCore == nullptr)
        {
            ErrorStringFormat("Error adding Enlighten probeset %s: Data not available.", name.c_str());
            continue;
        }
        // The offset is the set's first record in the output array. A set that the table does not
        // list is passed over without an error message.
        const int32_t first = FindProbeSetOffset(probeTable, hash);
        if (first < 0)
            continue;
        const int32_t count = data->probeSetCore->GetProbeCount();
        // The kit writes count records from the first one on: they must lie inside the array.
        Enlighten::BaseProbeSet* probeSet = nullptr;
        // With 100 records, a set of 20 probes starting at 90 would end at 110 and is refused; the
        // null pointer then leads to the error below. The size passed on is in bytes: 9
        // coefficients for 3 channels as floats make 108 bytes per probe, so 2160 for 20 probes.
        if (count > 0 && int64_t(first) + count <= int64_t(m_ProbeSHOutput.size()) && data->positions != nullptr &&
            data->positions->size >= uint32_t(count))
            probeSet = m_UpdateManager->AllocateProbeSet(data->probeSetCore, 0, &data->positions->entries[0].x, 9,
                                                         m_ProbeSHOutput[first].sh, uint32_t(count) * 108u);
        if (probeSet == nullptr)
        {
            ErrorStringFormat("Error adding Enlighten probe set: Failed to allocate probe set %s.", name.c_str());
            continue;
        }
        if (!m_UpdateManager->AddProbeSet(probeSet))
        {
            // The manager did not take the probe set, so it is released directly and not through
            // RemoveProbeSet.
            probeSet->Release();
            ErrorStringFormat("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", name.c_str());
            continue;
        }
        Hash128 guid;
        memcpy(guid.bytes, data->probeSetCore->header, sizeof(guid.bytes));
        typedef Enlighten::SetParameterCommand<Enlighten::BaseProbeSet, Geo::GeoGuid> ProbeSetEnvironmentCommand;
        (void)m_UpdateManager->EnqueueCommand(Enlighten::NewCommand<ProbeSetEnvironmentCommand>(
            GIReconcileGuid(guid), &Enlighten::BaseProbeSet::SetEnvironmentGuid, GIReconcileGuid(m_EnvironmentGuid)));
        m_ProbeSets[guid].probeSet = probeSet;
        m_GuidToHash[guid] = hash;
        m_ProbeSetsByHash.Append(hash, guid);
    }

    m_UpdateManager->SetUpdateCounters(-1);
    if (unload)
        for (const SortedHashMap::Entry& entry : toRemove)
        {
            m_UpdateManager->FlushCommands();
            m_DataCache.ReleaseProbeSet(entry.key);
        }
}

// Sizes the coefficient array for the given probes, or for none when probes is null. It has to run
// before ReconcileProbeSets adds the sets, as their addresses point into this array.
void EnlightenRuntimeManager::AdjustProbeOutput(const LightProbes* probes)
{
    SortedHashSet target;
    int32_t probeCount = 0;
    if (probes != nullptr)
    {
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            target.Add(set.m_Hash);
        probeCount = probes->GetProbeCount();
    }
    std::vector<Hash128> toAdd;
    std::vector<SortedHashMap::Entry> toRemove;
    const size_t changes = DiffSortedHashMap(m_ProbeSetsByHash, target, toAdd, toRemove);
    bool resize;
    if (!toRemove.empty())
    {
        // The kit keeps pointers into the array: every probe set leaves it before the array moves.
        SortedHashSet none;
        // Takes out all sets, including those that stay in the target. Their data is kept in the
        // cache (unload is false), so the next ReconcileProbeSets can add them again at their new
        // places.
        ReconcileProbeSets(none, ProbeSetIndexMap(), false);
        resize = true;
    }
    else if (changes > 0)
        resize = m_ProbeSHOutput.empty() || m_ProbeSets.empty();
    else
        resize = target.empty();
    if (!resize)
        return;
    // Queued commands may still lead to writes into the old array, so they are run before it is
    // resized.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // The new size is left uninitialised because the loop below clears every record anyway, old
    // ones included. Probes read as zero until the kit writes them.
    m_ProbeSHOutput.resize_uninitialized(size_t(probeCount));
    for (SphericalHarmonicsL2& record : m_ProbeSHOutput)
        record.SetZero();
}

void EnlightenRuntimeManager::PublishRealtimeLightmaps()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    dynamic_array<LightmapTextureIDs> records(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        Texture2D* textures[3] = {nullptr, nullptr, nullptr};
        // One system is enough to find the textures, as the systems of an atlas share one texture
        // set. An index outside the system list leaves all three textures null.
        if (atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.m_Systems.size())
        {
            const EnlightenSystemInformation& system = mapping.m_Systems[atlas.firstSystemId];
            for (int slot = 0; slot < 3; ++slot)
                textures[slot] = GetAtlasTexture(system.radiositySystemHash, slot);
            if (textures[0] == nullptr)
                WarningStringFormat("GI output for inputsystem: %s (%s) is missing.", GIHashString(system.inputSystemHash).c_str(),
                                    GIHashString(system.radiositySystemHash).c_str());
        }
        // A record is added even when textures are missing, which keeps the position in the array
        // equal to the atlas's position in the mapping. The chart colours of slot 2 travel in the
        // shadow mask field.
        LightmapTextureIDs record;
        record.colorTextureID = GetLightmapTextureID(textures[0]);
        record.directionTextureID = GetLightmapTextureID(textures[1]);
        record.shadowMaskTextureID = GetLightmapTextureID(textures[2]);
        records.push_back(record);
    }
    settings->SetRealtimeLightmaps(records.data(), int(records.size()));
}

void EnlightenRuntimeManager::RemoveAll(bool unload)
{
    // An empty target turns everything that is loaded into a removal. The empty probe table is
    // never consulted, since there is nothing to add.
    SortedHashSet none;
    ReconcileSystems(none, false, unload);
    ReconcileProbeSets(none, ProbeSetIndexMap(), unload);
}

void EnlightenRuntimeManager::ReconcileWithCache(const ProbeSetIndexMap& probeTable)
{
    // Comes first because both reconcile steps return without doing anything when there is no
    // update manager.
    EnsureUpdateManager();
    ReconcileSystems(m_DataCache.committedSystems, false, true);
    ReconcileProbeSets(m_DataCache.committedProbeSets, probeTable, true);
}

// ---- Atlased systems ----------------------------------------------------------------------------

AtlasedSystem::~AtlasedSystem()
{
    // Only the count is given back; the set is not deleted here, even when the count reaches zero.
    if (textures != nullptr)
        textures->useCount.fetch_sub(1, std::memory_order_acq_rel);
    for (VeltoGPUTexture*& output : outputs)
    {
        if (output != nullptr)
            output->Release();
        output = nullptr;
    }
}

bool AtlasedSystem::Solve(const Enlighten::SolveContext& context)
{
    Enlighten::RadSystemSolutionSpace* space = GetSolutionSpace(0);
    // When there is no space or the solve fails, the flags stay as they were and the textures keep
    // their earlier state.
    if (space == nullptr || !space->Solve(context))
        return false;
    // The outputs are committed before their validity is read, and the flags then tell which atlas
    // textures have to be applied. The return value is the answer for output 1, the last one
    // asked.
    space->CommitOutputs();
    bool valid = false;
    for (int output = 0; output < 2; ++output)
    {
        valid = space->IsOutputValid(output == 1);
        if (textures != nullptr)
        {
            textures->needsApply[output] = 1;
            textures->valid[output] = valid ? 1 : 0;
        }
    }
    return valid;
}
