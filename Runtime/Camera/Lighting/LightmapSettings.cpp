/*
 * Holds the lightmaps of the loaded scenes and keeps the renderers' lightmap indices valid while
 * scenes are added and removed. The lightmap slots store texture references;
 * RebuildLightmapTextures resolves them into texture ids inside a reference-counted block, which
 * CaptureSceneLightmaps shares with render snapshots. The setters and the rebuild call
 * UnshareLightmapData before they write, so a snapshot goes on reading the block it was given. An
 * additive load appends its lightmaps, offsets its renderers' indices and records a range for the
 * scene. Unloading erases that range and moves down the indices behind it, and a change of active
 * scene copies the merged state to the new scene's manager.
 */
#include "Runtime/Camera/Lighting/LightmapSettings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/Lighting/SceneLightProbes.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GIModuleInterface.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // "PPtr<Texture2D>" and "PPtr<LightProbes>" fields.
    template<const char* kTypeName>
    struct LightmapPointerField
    {
        // A reference to the owner's id, so a read through this wrapper lands directly in the
        // owner's field.
        int32_t& instanceID;
        static const char* GetTypeString() { return kTypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, kMetaFlagPPtrField);
        }
    };
    constexpr char kLightmapTexturePointer[] = "PPtr<Texture2D>";
    constexpr char kLightProbesPointer[] = "PPtr<LightProbes>";

    // Lightmap indices from 0xFFFE upwards are reserved and name no slot, so the index helpers
    // below pass them through unchanged. The other two values pick lists of the load queue.
    enum { kLightmapIndexReservedFirst = 0xFFFE, kAwakeListManagers = 0, kAwakeListRenderers = 14 };

    // The caller owns the returned array. Null, zero or negative input gives null, and callers
    // derive their stored count from that, so a count is never kept without an array.
    LightmapTextureIDs* CopyLightmapRecords(const LightmapTextureIDs* records, int count)
    {
        if (records == nullptr || count <= 0)
            return nullptr;
        LightmapTextureIDs* copy = new LightmapTextureIDs[size_t(count)];
        std::copy(records, records + count, copy);
        return copy;
    }

    // The manager stores a new block without adding a reference, so the count the block starts
    // with stands for the manager's own hold on it.
    LightmapSettingsData* NewLightmapSettingsData() { return VELTO_NEW(LightmapSettingsData, kMemDefault, kMemDefault); }

    // A Texture2D of the lightmap slots, used through its texture base.
    const Texture* ResolveLightmapTexture(int32_t instanceID)
    {
        return instanceID != 0 ? static_cast<const Texture*>(PPtrResolveInstanceID(instanceID, TYPEOF(Texture2D))) : nullptr;
    }

    LightmapSettings* LightmapSettingsOfScene(RuntimeScene* scene)
    {
        if (scene == nullptr)
            return nullptr;
        GameManager* manager = scene->GetLevelManager(kLightmapSettingsSlot);
        // The exact type is compared before the cast, so an empty slot or a manager of another
        // type gives null.
        return manager != nullptr && manager->GetType() == TYPEOF(LightmapSettings) ? static_cast<LightmapSettings*>(manager) : nullptr;
    }

    // The settings of a scene being added are looked for in its load queue, because
    // GetLightmapSettings gives the active manager, which is the one merged into. The first match
    // wins.
    LightmapSettings* FindLoadedLightmapSettings(AwakeFromLoadQueue& objects)
    {
        for (const AwakeFromLoadQueue::Item& item : objects.GetList(kAwakeListManagers))
        {
            Object* object = PPtrResolveInstanceID(item.instanceID, TYPEOF(LightmapSettings));
            if (object != nullptr && object->GetType() == TYPEOF(LightmapSettings))
                return static_cast<LightmapSettings*>(object);
        }
        return nullptr;
    }

    uint16_t OffsetLightmapIndex(uint16_t index, int offset)
    {
        // With 3 lightmaps already present, index 2 of the loaded scene becomes 5, while 0xFFFE
        // and 0xFFFF stay as they are.
        return index >= kLightmapIndexReservedFirst ? index : uint16_t(int(index) + offset);
    }

    uint16_t ShiftLightmapIndex(uint16_t index, const LightmapIndexShift& shift)
    {
        // Only indices from the shift's first slot up to the reserved values move. With first 4
        // and change -2, index 5 becomes 3, while 1 and 0xFFFF are kept.
        return int(index) >= shift.first && index < kLightmapIndexReservedFirst ? uint16_t(int(index) + shift.change) : index;
    }

    void RegisterLightmapSceneCallbacks()
    {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        callbacks.onSceneUnloaded.Register(&LightmapSettings::OnSceneUnloading);
        callbacks.onActiveSceneChanged.Register(&LightmapSettings::OnActiveSceneChanged);
    }

    void UnregisterLightmapSceneCallbacks()
    {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        callbacks.onSceneUnloaded.Unregister(&LightmapSettings::OnSceneUnloading);
        callbacks.onActiveSceneChanged.Unregister(&LightmapSettings::OnActiveSceneChanged);
    }
}

// ---- Lightmap data ------------------------------------------------------------------------------

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    LightmapPointerField<kLightmapTexturePointer> color{m_Lightmap};
    transfer.Transfer(color, "m_Lightmap");
    LightmapPointerField<kLightmapTexturePointer> direction{m_DirLightmap};
    transfer.Transfer(direction, "m_DirLightmap");
    LightmapPointerField<kLightmapTexturePointer> mask{m_ShadowMask};
    transfer.Transfer(mask, "m_ShadowMask");
    // Version 1 data holds this reference under another name; the second read goes into the same
    // field as m_DirLightmap.
    if (transfer.IsSafeRead() && transfer.IsOldVersion(1))
    {
        LightmapPointerField<kLightmapTexturePointer> indirect{m_DirLightmap};
        transfer.Transfer(indirect, "m_IndirectLightmap");
    }
}

// ---- Shared block -------------------------------------------------------------------------------

LightmapSettingsData::~LightmapSettingsData()
{
    // The block owns both arrays, so a raw pointer to them is good only while its user holds a
    // reference to the block.
    delete[] m_LightmapTextures;
    delete[] m_RealtimeLightmapTextures;
}

void LightmapSettingsData::Release()
{
    // The release order makes each holder's use of the block visible to whichever thread drops the
    // last reference. The acquire fence below pairs with it, so the delete cannot run ahead of
    // another thread's last read.
    if (m_RefCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    // The label lives inside the object being destroyed, so it is copied out first.
    const MemLabelId label = m_Label;
    VELTO_DELETE(this, label);
}

// ---- Manager ------------------------------------------------------------------------------------

LightmapSettings* GetLightmapSettings()
{
    GameManager* manager = GetManagerInSlot(kLightmapSettingsSlot);
    return manager != nullptr && manager->GetType() == TYPEOF(LightmapSettings) ? static_cast<LightmapSettings*>(manager) : nullptr;
}

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_Lightmaps(kMemDynamicArray), m_LightmapSceneRanges(kMemDynamicArray)
{
    m_SharedData = NewLightmapSettingsData();
}

LightmapSettings::~LightmapSettings() { ReleaseLightmapData(); }

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_UseShadowmask = true;
    // Going through GetGISettings detaches the block first, so a snapshot in use does not see its
    // settings reset.
    GetGISettings().Init();
}

void LightmapSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeAfterLoad(mode);
    // Reading fills in only the texture references. The texture ids that rendering uses have to be
    // built from them once loading is done.
    RebuildLightmapTextures();
}

LightmapSettingsData& LightmapSettings::GetOrCreateLightmapData()
{
    if (m_SharedData == nullptr)
        m_SharedData = NewLightmapSettingsData();
    return *m_SharedData;
}

// The added reference belongs to the caller, who must give it back with exactly one Release.
LightmapSettingsData* LightmapSettings::AcquireLightmapData()
{
    LightmapSettingsData& data = GetOrCreateLightmapData();
    data.AddRef();
    return &data;
}

void LightmapSettings::UnshareLightmapData()
{
    LightmapSettingsData* old = m_SharedData;
    // A count of one means the manager is the only holder, so it can write in place without a
    // copy. With no block at all there is nothing to detach, and GetOrCreateLightmapData makes one
    // afterwards.
    if (old == nullptr || old->m_RefCount.load(std::memory_order_acquire) == 1)
        return;
    LightmapSettingsData* copy = VELTO_NEW(LightmapSettingsData, old->m_Label, old->m_Label);
    copy->m_WorkflowMode = old->m_WorkflowMode;
    copy->m_LightmapsMode = old->m_LightmapsMode;
    copy->m_HasShadowMask = old->m_HasShadowMask;
    // The records are copied, not shared: each block deletes its own arrays, so two blocks with
    // the same pointer would free it twice.
    copy->m_LightmapTextures = CopyLightmapRecords(old->m_LightmapTextures, old->m_LightmapTextureCount);
    copy->m_LightmapTextureCount = copy->m_LightmapTextures != nullptr ? old->m_LightmapTextureCount : 0;
    copy->m_RealtimeLightmapTextures = CopyLightmapRecords(old->m_RealtimeLightmapTextures, old->m_RealtimeLightmapTextureCount);
    copy->m_RealtimeLightmapTextureCount = copy->m_RealtimeLightmapTextures != nullptr ? old->m_RealtimeLightmapTextureCount : 0;
    copy->m_GISettings = old->m_GISettings;
    m_SharedData = copy;
    // Drops only the manager's reference. The old block lives on until the last snapshot that uses
    // it is gone.
    old->Release();
}

void LightmapSettings::ReleaseLightmapData()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = nullptr;
}

// The returned reference can be written through, so every call counts as a write and detaches the
// block, even if the caller only reads. Don't keep the reference: once a snapshot has been taken,
// the next detach moves the manager to another block.
GISettings& LightmapSettings::GetGISettings()
{
    UnshareLightmapData();
    return GetOrCreateLightmapData().m_GISettings;
}

void LightmapSettings::SetLightmapsMode(int mode)
{
    UnshareLightmapData();
    GetOrCreateLightmapData().m_LightmapsMode = mode;
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(11);
    // A read writes into the block, so it must be detached from snapshots first. This has to
    // happen before the reference to the block is taken on the next line.
    if (transfer.IsReading())
        UnshareLightmapData();
    LightmapSettingsData& data = GetOrCreateLightmapData();
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    LightmapPointerField<kLightProbesPointer> probes{m_LightProbes};
    transfer.Transfer(probes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    transfer.Transfer(data.m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    GISettingsField gi{data.m_GISettings};
    transfer.Transfer(gi, "m_GISettings");
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");

    // The upgrades for older data come after the plain reads because they correct or replace
    // values those reads have just set.
    if (transfer.IsSafeRead())
    {
        if (transfer.IsOldVersion(3))
            data.m_LightmapsMode = 1;
        if (transfer.IsOldVersion(1))
            data.m_WorkflowMode = 2;  // replaced below
        // Older data may hold modes of 2 and above; all of them become 1.
        if (transfer.IsOldVersion(8) && data.m_LightmapsMode >= 2)
            data.m_LightmapsMode = 1;
        if (transfer.IsOldVersion(9))
        {
            // The older form stored a number instead of a flag. The flag is cleared first, so it
            // ends up false when the property is absent or 0, and true only for a stored value
            // above 0.
            int32_t shadowMaskMode = 0;
            m_UseShadowmask = false;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            if (transfer.DidReadLastProperty())
                m_UseShadowmask = shadowMaskMode > 0;
        }
        // Version 10 spells the property with a capital M, so it is read again under that name.
        if (transfer.IsOldVersion(10))
            transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
    }
    // The old combined workflow stands for baked lightmaps without realtime GI.
    if (data.m_WorkflowMode == 2)
    {
        // Changing the mode away from 2 also makes this step happen once: a later pass finds 1 and
        // leaves the two GI switches as they are set.
        data.m_WorkflowMode = 1;
        data.m_GISettings.m_EnableBakedLightmaps = true;
        data.m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(LightmapSettings)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(LightmapSettings)

LightProbes* LightmapSettings::GetLightProbes() const
{
    // The id is resolved on each call and no pointer is kept, so the result is null when the asset
    // is not set or does not resolve.
    Object* object = m_LightProbes != 0 ? PPtrResolveInstanceID(m_LightProbes, TYPEOF(LightProbes)) : nullptr;
    return static_cast<LightProbes*>(object);
}

bool LightmapSettings::HasLightProbeData() const
{
    const LightProbes* probes = GetLightProbes();
    // An asset that was refused on loading holds no probes and so counts as no data here.
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    // Asked separately from the probe count, since positions alone give interpolation no cells to
    // walk.
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // These values stand when there are no lightmaps or the first one has no colour texture.
    // Otherwise the first texture decides for the whole set, so the lightmaps are expected to
    // share one encoding.
    TextureDecodeValues values = GetTextureDecodeValues(0, false);
    if (!m_Lightmaps.empty())
        if (const Texture* texture = ResolveLightmapTexture(m_Lightmaps[0].m_Lightmap))
            values = GetTextureDecodeValues(texture->GetUsageMode(), GetActiveColorSpace() == kLinearColorSpace && texture->GetStoredColorSpace() != 0);
    return Vector4f(values.x, values.y, values.z, values.w);
}

Vector4f LightmapSettings::GetDynamicLightmapDecodeValues()
{
    // Shared-exponent output needs no range; RGBM (and no realtime GI) decodes with 5.
    const LightingServices& services = GetLightingServices();
    const bool rgb9e5 = services.isGIIrradianceRGB9e5 != nullptr && services.isGIIrradianceRGB9e5();
    return Vector4f(rgb9e5 ? 1.0f : 5.0f, GetActiveColorSpace() == kGammaColorSpace ? 0.45454547f : 1.0f, 0.0f, 0.0f);
}

void LightmapSettings::SetLightmaps(const LightmapData* lightmaps, size_t count)
{
    m_Lightmaps.assign(lightmaps, lightmaps + count);
    // The new set belongs to no particular scene. With the ranges gone, a later scene unload
    // removes none of these lightmaps and shifts no baked index.
    m_LightmapSceneRanges.clear();
    RebuildLightmapTextures();
}

void LightmapSettings::SetRealtimeLightmaps(const LightmapTextureIDs* records, int count)
{
    UnshareLightmapData();
    LightmapSettingsData& data = GetOrCreateLightmapData();
    // The old array is freed before the new records are copied, so the records passed in must not
    // point into this manager's own block.
    delete[] data.m_RealtimeLightmapTextures;
    data.m_RealtimeLightmapTextures = CopyLightmapRecords(records, count);
    data.m_RealtimeLightmapTextureCount = data.m_RealtimeLightmapTextures != nullptr ? count : 0;
}

void LightmapSettings::RebuildLightmapTextures()
{
    // Must come before the deletes below: in a shared block they would free arrays that a snapshot
    // still points to.
    UnshareLightmapData();
    LightmapSettingsData& data = GetOrCreateLightmapData();
    delete[] data.m_LightmapTextures;
    // Pointer, count and mask flag are cleared together, so the early return for an empty list
    // leaves a consistent block.
    data.m_LightmapTextures = nullptr;
    data.m_LightmapTextureCount = 0;
    data.m_HasShadowMask = false;
    const size_t n = m_Lightmaps.size();
    if (n == 0)
        return;
    data.m_LightmapTextures = new LightmapTextureIDs[n]();
    data.m_LightmapTextureCount = int32_t(n);
    for (size_t i = 0; i < n; ++i)
    {
        const LightmapData& lightmap = m_Lightmaps[i];
        LightmapTextureIDs& record = data.m_LightmapTextures[i];
        // An empty slot still gets a record, filled with the black texture's id. Skipping it would
        // move the later records, and a renderer's index has to address the record of the same
        // number.
        record.colorTextureID = GetLightmapTextureID(ResolveLightmapTexture(lightmap.m_Lightmap));
        record.directionTextureID = GetLightmapTextureID(ResolveLightmapTexture(lightmap.m_DirLightmap));
        const Texture* mask = ResolveLightmapTexture(lightmap.m_ShadowMask);
        record.shadowMaskTextureID = GetLightmapTextureID(mask);
        // The resolved texture is tested, not the id: a missing mask has the black texture's id in
        // the record but does not count as a shadow mask.
        data.m_HasShadowMask |= mask != nullptr;
    }
}

void LightmapSettings::AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const size_t n = lightmaps.size();
    const size_t c = m_Lightmaps.size();
    if (n < 1)
        return;
    // Tested before anything is changed, so a refused append leaves both the lightmaps and the
    // ranges as they were.
    if (n + c > size_t(kMaxLightmapCount))
    {
        ErrorStringFormat("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int(n), int(kMaxLightmapCount));
        return;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    SceneDataRange range;
    range.sceneHandle = sceneHandle;
    // The count from before the insertion is the new scene's first slot: 2 lightmaps added to 3
    // give a range with first 3 and count 2.
    range.firstA = int32_t(c);
    range.countA = int32_t(n);
    m_LightmapSceneRanges.push_back(range);
    RebuildLightmapTextures();
}

LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int sceneHandle)
{
    // The number of ranges serves as the "not found" value; the loop ends as soon as it is
    // replaced by a real position.
    size_t found = m_LightmapSceneRanges.size();
    for (size_t i = 0; i < m_LightmapSceneRanges.size() && found == m_LightmapSceneRanges.size(); ++i)
        if (m_LightmapSceneRanges[i].sceneHandle == sceneHandle)
            found = i;
    if (found == m_LightmapSceneRanges.size())
        return LightmapIndexShift();
    // Taken by value, because the entry itself is erased further down while its numbers are still
    // needed.
    const SceneDataRange range = m_LightmapSceneRanges[found];
    // A range is clipped to the lightmaps that exist (SetLightmaps from a script keeps none).
    const int f = std::clamp(range.firstA, 0, int(m_Lightmaps.size()));
    // The count is limited by what is left after the first slot: with 5 lightmaps, a range of
    // first 4 and count 3 removes just one.
    const int k = std::clamp(range.countA, 0, int(m_Lightmaps.size()) - f);
    m_Lightmaps.erase(m_Lightmaps.begin() + f, m_Lightmaps.begin() + f + k);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + found);
    // Evaluated after the erase, when equality means that no range follows the removed one. No
    // other scene's indices then have to move.
    const bool wasLast = found == m_LightmapSceneRanges.size();
    // The ranges behind the removed one move down with their lightmaps. This relies on ranges
    // standing in slot order, which appending at the end keeps.
    for (size_t i = found; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].firstA -= k;
    RebuildLightmapTextures();
    if (wasLast || k == 0)
        return LightmapIndexShift();
    // The first index to move is given in the old numbering. Removing slots 2 and 3 of 6 returns
    // first 4 and change -2, so the old indices 4 and 5 become 2 and 3.
    return LightmapIndexShift{f + k, -k};
}

void LightmapSettings::ResetSceneRanges(int sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneBlocks(sceneHandle);
    if (m_Lightmaps.empty())
        return;
    // After a single load all lightmaps belong to the loaded scene, so one range with the full
    // count replaces whatever was recorded before.
    m_LightmapSceneRanges.clear();
    SceneDataRange range;
    range.sceneHandle = sceneHandle;
    range.countA = int32_t(m_Lightmaps.size());
    m_LightmapSceneRanges.push_back(range);
}

void LightmapSettings::MergeAdditiveScene(int sceneHandle, AwakeFromLoadQueue& objects)
{
    LightmapSettings* loaded = FindLoadedLightmapSettings(objects);
    // When the loaded settings are the active manager itself there is nothing to merge; going on
    // would append its lightmaps to themselves.
    if (loaded == nullptr || loaded == this)
        return;
    EnlightenSceneMapping& loadedMapping = loaded->m_EnlightenSceneMapping;
    if (!loaded->m_Lightmaps.empty() || loadedMapping.HasSystemsOrProbeSets())
    {
        // Differing modes only cause a warning. The active mode is kept and also applies to the
        // appended lightmaps.
        if (loaded->GetLightmapsMode() != GetLightmapsMode())
            WarningStringFormat("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                                GetLightmapsModeName(GetLightmapsMode()), GetLightmapsModeName(loaded->GetLightmapsMode()),
                                GetLightmapsModeName(GetLightmapsMode()));
        // Both counts are taken before anything is appended, because they are the offsets for the
        // loaded scene, whose indices start at zero. With 3 lightmaps and 2 system atlases active,
        // a loaded renderer with baked index 0 and realtime index 1 ends up with 3 and 3.
        const int c = int(m_Lightmaps.size());
        const int s = int(m_EnlightenSceneMapping.m_SystemAtlases.size());
        if (c != 0 || s != 0)
        {
            // Only renderers from this load are offset. Those already present keep their indices,
            // since appending leaves the existing slots in place.
            for (const AwakeFromLoadQueue::Item& item : objects.GetList(kAwakeListRenderers))
            {
                Object* object = PPtrResolveInstanceID(item.instanceID, TYPEOF(Renderer));
                if (object == nullptr)
                    continue;
                BaseRendererData& data = static_cast<Renderer*>(object)->GetRendererData();
                data.lightmapIndex = OffsetLightmapIndex(data.lightmapIndex, c);
                data.realtimeLightmapIndex = OffsetLightmapIndex(data.realtimeLightmapIndex, s);
            }
        }
        AppendLightmaps(sceneHandle, loaded->m_Lightmaps);
        if (loadedMapping.HasSystemsOrProbeSets())
        {
            // Done before the append, so that the mapping carries blocks under this scene's
            // handle; unloading later looks its block up by that handle.
            if (loadedMapping.m_SceneRanges.empty())
                loadedMapping.ResetSceneBlocks(sceneHandle);
            m_EnlightenSceneMapping.AppendSceneMapping(sceneHandle, loadedMapping);
        }
    }
    // The loaded scene's probes replace the active ones when it has any.
    if (loaded->HasLightProbeData())
        m_LightProbes = loaded->m_LightProbes;
}

void LightmapSettings::OnSceneLoaded(int sceneHandle, AwakeFromLoadQueue& objects, int loadMode)
{
    LightmapSettings* active = GetLightmapSettings();
    if (active == nullptr)
        return;
    // A single load reassigns everything to the one scene, an additive load merges into the active
    // manager, and other load modes change nothing.
    if (loadMode == kLoadSceneSingle || loadMode == kLoadSceneFirst)
        active->ResetSceneRanges(sceneHandle);
    else if (loadMode == kLoadSceneAdditive || loadMode == kOpenSceneAdditiveEditor)
        active->MergeAdditiveScene(sceneHandle, objects);
}

void LightmapSettings::OnSceneUnloading(int sceneHandle)
{
    LightmapSettings* active = GetLightmapSettings();
    if (active == nullptr)
        return;
    // Stays at its default when the scene has no mapping block; a change of 0 means that no
    // realtime index has to move.
    LightmapIndexShift realtime;
    const int block = active->m_EnlightenSceneMapping.FindSceneBlock(sceneHandle);
    if (block >= 0)
        realtime = active->m_EnlightenSceneMapping.RemoveSceneBlock(block);
    const LightmapIndexShift baked = active->RemoveSceneLightmaps(sceneHandle);
    // The realtime GI follows the mapping without the scene's systems and probe sets.
    if (IEnlighten* gi = GetIEnlighten())
        gi->SyncSceneSystems(sceneHandle, false, core::string());
    // Leaves early when no index moves, which spares collecting all renderers. This is the case
    // when the last range was removed, for example.
    if (realtime.change == 0 && baked.change == 0)
        return;
    std::vector<Object*> renderers;
    Object::CollectObjectsOfType(TYPEOF(Renderer), renderers, false);
    for (Object* object : renderers)
    {
        // Persistent objects keep their stored indices.
        if (object->IsPersistent())
            continue;
        BaseRendererData& data = static_cast<Renderer*>(object)->GetRendererData();
        // Baked and realtime indices address separate lists that can lose different numbers of
        // slots, so each has its own shift.
        if (baked.change != 0)
            data.lightmapIndex = ShiftLightmapIndex(data.lightmapIndex, baked);
        if (realtime.change != 0)
            data.realtimeLightmapIndex = ShiftLightmapIndex(data.realtimeLightmapIndex, realtime);
    }
}

// The renderers' indices address the merged lists of all loaded scenes, so the manager that
// becomes active must hold the same lists in the same order. The lightmaps mode, the GI settings
// and the shadow mask flag are not copied and remain this scene's own.
void LightmapSettings::TakeStateFrom(const LightmapSettings& previous)
{
    m_LightProbes = previous.m_LightProbes;
    m_Lightmaps = previous.m_Lightmaps;
    m_LightmapSceneRanges = previous.m_LightmapSceneRanges;
    EnlightenSceneMapping& mine = m_EnlightenSceneMapping;
    const EnlightenSceneMapping& theirs = previous.m_EnlightenSceneMapping;
    mine.m_Renderers = theirs.m_Renderers;
    mine.m_Systems = theirs.m_Systems;
    mine.m_Probesets = theirs.m_Probesets;
    mine.m_SceneRanges = theirs.m_SceneRanges;
    mine.m_SystemAtlases = theirs.m_SystemAtlases;
    mine.m_TerrainChunks = theirs.m_TerrainChunks;
    mine.m_RendererIndexMap = theirs.m_RendererIndexMap;
    // Rebuilds the baked records from the copied references. The realtime records have no such
    // source, so they are copied from the other manager's block below.
    RebuildLightmapTextures();
    const LightmapSettingsData* data = previous.m_SharedData;
    if (data != nullptr)
        SetRealtimeLightmaps(data->m_RealtimeLightmapTextures, data->m_RealtimeLightmapTextureCount);
    else
        SetRealtimeLightmaps(nullptr, 0);
}

void LightmapSettings::OnActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next)
{
    LightmapSettings* from = LightmapSettingsOfScene(previous);
    LightmapSettings* to = LightmapSettingsOfScene(next);
    // Besides saving work, the test for the same manager is needed: copying from itself would free
    // the realtime records before they are read.
    if (from == nullptr || to == nullptr || from == to)
        return;
    to->TakeStateFrom(*from);
}

// Must be paired with CleanupClass, which takes the same two callbacks out of the global lists
// again.
void LightmapSettings::InitializeClass() { RegisterLightmapSceneCallbacks(); }

void LightmapSettings::CleanupClass() { UnregisterLightmapSceneCallbacks(); }

void ProvideLightmapSettingsClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::LightmapSettings,
                                     ConcreteClassImplementation<LightmapSettings>(&LightmapSettings::InitializeClass, &LightmapSettings::CleanupClass));
}

// ---- Free functions -----------------------------------------------------------------------------

int32_t GetLightmapTextureID(const Texture* texture)
{
    // A missing texture is replaced by the black one, so sampling it adds no light. The id is 0
    // only if that texture is missing as well.
    if (texture == nullptr)
        texture = GetBlackTexture();
    return texture != nullptr ? int32_t(texture->GetTextureID().id) : 0;
}

const char* GetLightmapsModeName(int mode)
{
    switch (mode)
    {
        case 0: return "Non-Directional";
        case 1: return "Directional";
        default: return "Unknown";
    }
}

void CalculateTriangleBarycentric(const float p0[3], const float p1[3], const float p2[3], const float q[3], float weights[3])
{
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    // The two coordinates kept by the projection along the normal's largest component.
    int u = 0, v = 1;
    // Dropping the axis in which the normal is largest keeps the projected triangle as large as
    // possible. A triangle lying in the xz plane has its normal along y and would collapse to a
    // line in xy, so x and z are kept.
    if (ax >= ay && ax >= az)
        u = 1, v = 2;
    else if (ay >= az)
        u = 0, v = 2;
    auto area = [u, v](const float* a, const float* b, const float* c) {
        // This is twice the signed area. The factor and the winding sign appear in both parts of
        // each quotient and cancel out.
        return (b[u] - a[u]) * (c[v] - a[v]) - (b[v] - a[v]) * (c[u] - a[u]);
    };
    // The corners must span a real triangle: if they lie on one line the area is zero and the
    // weights are not finite.
    const float inverse = 1.0f / area(p0, p1, p2);
    weights[0] = area(q, p1, p2) * inverse;
    weights[1] = area(q, p2, p0) * inverse;
    // Taking the third weight as the remainder makes the three add up to one, apart from rounding.
    weights[2] = 1.0f - weights[0] - weights[1];
}

void CaptureSceneLightmaps(SceneRenderSettings& settings)
{
    LightmapSettings* manager = GetLightmapSettings();
    if (manager == nullptr)
        return;
    // The reference added here is not released in this function; it passes to the holder created
    // at the end.
    LightmapSettingsData* data = manager->AcquireLightmapData();
    RenderNodeLightmapData& lightmaps = settings.lightmaps;
    // Pointers are taken instead of copies. This works because the manager detaches from a shared
    // block before it replaces these arrays.
    lightmaps.lightmaps = data->m_LightmapTextures;
    lightmaps.lightmapCount = data->m_LightmapTextureCount;
    lightmaps.realtimeLightmaps = data->m_RealtimeLightmapTextures;
    lightmaps.realtimeLightmapCount = data->m_RealtimeLightmapTextureCount;
    lightmaps.workflowWord = data->m_WorkflowMode;
    lightmaps.lightmapsMode = data->m_LightmapsMode;
    // A lightmap kind counts as present only if its setting is on and the block has at least one
    // record.
    settings.hasBakedLightmaps = data->m_GISettings.m_EnableBakedLightmaps && data->m_LightmapTextureCount > 0;
    settings.hasRealtimeLightmaps = data->m_GISettings.IsRealtimeGIEnabled() && data->m_RealtimeLightmapTextureCount > 0;
    // The records belong to the block: the snapshot and its copies hold it until the last is gone.
    settings.lightmapsHolder = std::shared_ptr<const void>(data, [](const void* block) {
        const_cast<LightmapSettingsData*>(static_cast<const LightmapSettingsData*>(block))->Release();
    });
}

void ApplySceneLightmaps(AwakeFromLoadQueue& queue, int loadMode)
{
    // The scene whose load is being finished is on top of the scene manager's activation stack.
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    RuntimeScene* scene = scenes != nullptr ? scenes->GetActivatingScene() : nullptr;
    // A handle of 0 is passed on when there is no scene manager or no scene being activated.
    LightmapSettings::OnSceneLoaded(scene != nullptr ? scene->GetHandle() : 0, queue, loadMode);
}

LightProbes* GetSceneLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettings();
    // Null stands for no active settings as well as for settings whose probe asset is unset or
    // does not resolve, so callers need a single test.
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}
