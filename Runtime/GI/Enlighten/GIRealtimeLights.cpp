/*
 * Keeps the GI kit's lights equal to the scene's realtime-GI lights by comparing keys instead of
 * the lights themselves. UpdateLights collects the lights, turns each into a key source and stops
 * there when the list matches the last one. Otherwise it builds a target set, diffs it against the
 * manager's set, takes stale keys out of the kit and passes new records to SendLight, which fills
 * the kit record for the light's type. The key doubles as the light's guid in the kit, so a
 * removal needs no light object.
 */
#include "Runtime/GI/Enlighten/GIRealtimeLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
    // Orders by key alone, which lets EraseKeys search with a record whose instance id is just 0.
    bool GILightRecordLess(const GILightRecord& a, const GILightRecord& b) { return a.key < b.key; }

    // Engine light types 0 spot, 1 directional, 2 point as the kit's codes.
    const int32_t kGILightKitTypes[3] = {Enlighten::kLightTypeSpot, Enlighten::kLightTypeDirectional, Enlighten::kLightTypePoint};

    // The distance / range of entries 2 to 14 of the falloff table.
    const float kGIFalloffDistances[13] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f, 0.25f,
                                           0.21821789f, 0.18898223f, 0.1611646f,  0.13363062f, 0.10482848f, 0.07142857f};

    // Column 3 of the light-to-world matrix is its translation. The fourth component is 1 for a
    // point, where GILightDirection writes 0.
    void GILightPosition(const SharedLightData& light, float out[4])
    {
        const Matrix4x4f& m = light.m_LocalToWorld;
        out[0] = m.Get(0, 3);
        out[1] = m.Get(1, 3);
        out[2] = m.Get(2, 3);
        out[3] = 1.0f;
    }

    // The light's forward axis: the direction its light travels.
    void GILightDirection(const SharedLightData& light, float out[4])
    {
        const Matrix4x4f& m = light.m_LocalToWorld;
        out[0] = m.Get(0, 2);
        out[1] = m.Get(1, 2);
        out[2] = m.Get(2, 2);
        out[3] = 0.0f;
    }

    // Record is the kit's struct for one light type, so each type gets its own command class. The
    // enqueue result is dropped: SendLight returns true once a record has been handed over here.
    template<class Record>
    void GIDeliverLight(Enlighten::IUpdateManager& kit, const Record& record)
    {
        if (kit.AcceptsQueuedCommands())
        {
            typedef Enlighten::UpdateLightCommandGeneric<Record> Command;
            (void)kit.EnqueueCommand(Enlighten::NewCommand<Command>(record));
        }
        else
            kit.GetImmediateWorker().UpdateLight(record);
    }

    // The light's own table is only tested, not passed on: a light that holds one gets the
    // kit-side table supplied by the caller, any other gets null.
    Enlighten::InputLightFalloffTable* GIFalloffOf(const SharedLightData& light, Enlighten::InputLightFalloffTable* falloff)
    {
        return light.GetFalloffTable() != nullptr ? falloff : nullptr;
    }
}

// ---- The light set ------------------------------------------------------------------------------

void GILightSet::Append(const GILightRecord& record)
{
    // Sorting is put off until a sorted view is needed, so a run of appends costs one sort. Until
    // then size() also counts records with duplicate keys.
    records.push_back(record);
    needsSort = true;
    contentChanged = true;
}

void GILightSet::EnsureSorted()
{
    if (!needsSort)
        return;
    // The stable sort keeps equal keys in the order they were appended, and unique keeps the first
    // of each run. With a plain sort it would be arbitrary which of two lights with the same key
    // survives.
    std::stable_sort(records.begin(), records.end(), &GILightRecordLess);
    records.erase(std::unique(records.begin(), records.end(), [](const GILightRecord& a, const GILightRecord& b) { return a.key == b.key; }),
                  records.end());
    needsSort = false;
}

Hash128 GILightSet::ContentHash()
{
    if (contentChanged)
    {
        // Sorting first makes the hash depend on which keys are present and not on the order they
        // came in. Instance ids are left out of it. An empty set gives two zero halves, as the
        // loop never changes the seeds.
        EnsureSorted();
        uint64_t hash1 = 0, hash2 = 0;
        for (const GILightRecord& record : records)
            SpookyHash::Hash128(record.key.bytes, sizeof(record.key.bytes), &hash1, &hash2);
        contentHash = Hash128(hash1, hash2);
        contentChanged = false;
    }
    return contentHash;
}

void GILightSet::EraseKeys(const std::vector<Hash128>& keys)
{
    if (keys.empty())
        return;
    EnsureSorted();
    // Every place is looked up before anything is erased, because the binary search needs the
    // sorted order that the erasing below breaks. Keys that are not found are skipped.
    std::vector<size_t> places;
    places.reserve(keys.size());
    for (const Hash128& key : keys)
    {
        auto found = std::lower_bound(records.begin(), records.end(), GILightRecord{key, 0}, &GILightRecordLess);
        if (found != records.end() && found->key == key)
            places.push_back(size_t(found - records.begin()));
    }
    // Highest place first, so the record moved into a place is never one still to be erased.
    std::sort(places.begin(), places.end());
    // With records A, B, C, D and keys B and D the places are 1 and 3. Place 3 goes first and
    // leaves A, B, C; then C moves into place 1 and leaves A, C.
    for (auto place = places.rbegin(); place != places.rend(); ++place)
    {
        records[*place] = records.back();
        records.pop_back();
    }
    needsSort = true;
    contentChanged = true;
}

void GILightSet::Clear()
{
    records.clear();
    // If this list stayed, UpdateLights would return early on an unchanged scene although the set
    // is now empty, and no light would be sent again.
    lastCollected.clear();
    needsSort = false;
    contentChanged = true;
}

void DiffGILightSets(GILightSet& current, GILightSet& target, std::vector<GILightRecord>& toRemove, std::vector<GILightRecord>& toAdd)
{
    toRemove.clear();
    toAdd.clear();
    if (current.ContentHash() == target.ContentHash())
        return;
    current.EnsureSorted();
    target.EnsureSorted();
    size_t c = 0, t = 0;
    // A merge walk over two sorted, duplicate-free arrays. For current {1, 3} and target {2, 3}: 1
    // is smaller and goes to toRemove, 2 is smaller than 3 and goes to toAdd, and the two 3s are
    // passed over together. The end-of-array tests come first in each condition so that no key is
    // read past the end.
    while (c < current.records.size() || t < target.records.size())
    {
        if (t == target.records.size() || (c < current.records.size() && current.records[c].key < target.records[t].key))
            toRemove.push_back(current.records[c++]);
        else if (c == current.records.size() || target.records[t].key < current.records[c].key)
            toAdd.push_back(target.records[t++]);
        else
            ++c, ++t;
    }
}

// ---- Keys -----------------------------------------------------------------------------------------

Hash128 ComputeGILightKey(const Hash128& lightHash, int32_t bakeType, int32_t secondValue)
{
    // Nearly every light of a scene has the same pair: its hash is kept for the next light.
    static int32_t s_LastPair[2] = {0, 0};
    static uint64_t s_LastValue[2] = {0, 0};
    // Needed because the initial pair 0, 0 is also a possible input: without the flag it would
    // match at once and return a hash that was never computed.
    static bool s_HasLast = false;
    if (!s_HasLast || s_LastPair[0] != bakeType || s_LastPair[1] != secondValue)
    {
        uint64_t inner1 = 0, inner2 = 0;
        SpookyHash::Hash128(&bakeType, 4, &inner1, &inner2);
        SpookyHash::Hash128(&secondValue, 4, &inner1, &inner2);
        s_LastPair[0] = bakeType;
        s_LastPair[1] = secondValue;
        s_LastValue[0] = inner1;
        s_LastValue[1] = inner2;
        s_HasLast = true;
    }
    const uint64_t value[2] = {s_LastValue[0], s_LastValue[1]};
    // The light's state hash supplies the two seeds and the pair's hash is the data, so a change
    // in either one leads to a new key.
    uint64_t key1 = lightHash.Half(0), key2 = lightHash.Half(1);
    SpookyHash::Hash128(value, sizeof(value), &key1, &key2);
    return Hash128(key1, key2);
}

GILightKeySource GetGILightKeySource(Light& light)
{
    GILightKeySource source;
    source.lightHash = HashLight(light);
    int bakeType = 0, mixedMode = 0;
    light.GetLightData().GetEffectiveBakeMode(bakeType, mixedMode);
    source.bakeType = bakeType;
    source.secondValue = mixedMode;
    return source;
}

Hash128 ComputeGILightKey(const GILightKeySource& source) { return ComputeGILightKey(source.lightHash, source.bakeType, source.secondValue); }

Hash128 ComputeGILightKey(Light& light) { return ComputeGILightKey(GetGILightKeySource(light)); }

// ---- Falloff table ------------------------------------------------------------------------------

void FillGIInputLightFalloffTable(float* table)
{
    Enlighten::InitialiseFalloffTable(table);
    table[0] = 0.0f;
    table[1] = 0.0f;
    // The function takes the squared relative distance: for i = 6 the distance 0.25 is squared to
    // 0.0625 and the result lands in entry 8. Entry 15 is not reached and keeps the value
    // InitialiseFalloffTable gave it.
    for (int i = 0; i < 13; ++i)
        table[i + 2] = LightAttenuationFalloff(kGIFalloffDistances[i] * kGIFalloffDistances[i]);
}

VeltoInputLightFalloffTable::VeltoInputLightFalloffTable()
{
    m_Table = static_cast<float*>(VELTO_MALLOC_ALIGNED(kMemGI, sizeof(float) * 16, 16));
    if (m_Table != nullptr)
        FillGIInputLightFalloffTable(m_Table);
    m_Shared = new LightFalloffTable();
}

VeltoInputLightFalloffTable::~VeltoInputLightFalloffTable()
{
    // Drops only the count this object holds; lights that retained the shared table keep it alive.
    // The kit's float block has no count and is freed here, so no kit record may still be using
    // it.
    m_Shared->Release();
    VELTO_FREE(kMemGI, m_Table);
    m_Table = nullptr;
}

VeltoInputLightFalloffTable& GetInputLightFalloffTable(EnlightenRuntimeManager& manager)
{
    if (manager.m_LightFalloffTable == nullptr)
        manager.m_LightFalloffTable = new VeltoInputLightFalloffTable();
    return *manager.m_LightFalloffTable;
}

void ReleaseInputLightFalloffTable(EnlightenRuntimeManager& manager)
{
    delete manager.m_LightFalloffTable;
    manager.m_LightFalloffTable = nullptr;
}

LightFalloffTable* AcquireGIFalloffTable()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return nullptr;
    LightFalloffTable* table = GetInputLightFalloffTable(*manager).GetSharedTable();
    // The extra count belongs to the caller, who has to release it. The manager's own count stays
    // in place.
    table->Retain();
    return table;
}

// ---- Sending --------------------------------------------------------------------------------------

ColorRGBAf BounceColor(const SharedLightData& light)
{
    const float bounce = light.m_BounceIntensity;
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics != nullptr && graphics->LightsUseLinearIntensity())
    {
        const ColorRGBAf& c = light.m_FinalColor;
        return ColorRGBAf(c.r * bounce, c.g * bounce, c.b * bounce, c.a * bounce);
    }
    // Intensity and bounce are multiplied in before the conversion, so they pass through the gamma
    // curve along with the colour: red 0.5 with intensity 2 and bounce 0.5 converts 0.5, not a
    // scaled result. This path is also taken when there are no graphics settings.
    const float scale = light.m_Intensity * bounce;
    const ColorRGBAf& c = light.m_Color;
    return ColorRGBAf(GammaToLinearSpaceValue(scale * c.r), GammaToLinearSpaceValue(scale * c.g), GammaToLinearSpaceValue(scale * c.b),
                      scale * c.a);
}

bool SendLight(const GILightRecord& record, const SharedLightData& light, Enlighten::IUpdateManager* updateManager,
               Enlighten::InputLightFalloffTable* falloff)
{
    if (updateManager == nullptr)
        return false;
    // This must come before the type is used as an index: kGILightKitTypes has entries for 0 to 2
    // only.
    if (light.m_Type < 0 || light.m_Type > 2)
        return false;
    if (light.m_BounceIntensity == 0.0f)
        return false;
    const int32_t kitType = kGILightKitTypes[light.m_Type];
    const ColorRGBAf colour = BounceColor(light);
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    const Geo::GeoGuid guid = Geo::GeoGuid::FromBytes(record.key.bytes);

    if (kitType == Enlighten::kLightTypeDirectional)
    {
        Enlighten::DirectionalLight data;
        // Zeroing the whole record gives the fields not set below a defined value. The point and
        // spot branches rely on this for the first flag and the first pair entry.
        memset(&data, 0, sizeof(data));
        data.m_Type = kitType;
        GILightDirection(light, data.m_Direction);
        memcpy(data.m_Colour, rgba, sizeof(rgba));
        data.m_MinusOne = -1;
        data.m_Guid = guid;
        data.m_Flags[0] = 1;
        data.m_Flags[1] = 1;
        data.m_Pair[0] = 0;
        data.m_Pair[1] = 1;
        GIDeliverLight(*updateManager, data);
    }
    else if (kitType == Enlighten::kLightTypePoint)
    {
        Enlighten::PointLight data;
        memset(&data, 0, sizeof(data));
        data.m_Type = kitType;
        GILightPosition(light, data.m_Position);
        memcpy(data.m_Colour, rgba, sizeof(rgba));
        data.m_Range = light.m_Range;
        data.m_FalloffTable = GIFalloffOf(light, falloff);
        data.m_Guid = guid;
        data.m_Flags[1] = 1;
        data.m_Pair[1] = 1;
        GIDeliverLight(*updateManager, data);
    }
    else
    {
        Enlighten::Spotlight data;
        memset(&data, 0, sizeof(data));
        data.m_Type = kitType;
        GILightPosition(light, data.m_Position);
        GILightDirection(light, data.m_Direction);
        memcpy(data.m_Colour, rgba, sizeof(rgba));
        data.m_Range = light.m_Range;
        // Degrees to radians: a spot angle of 90 gives 90 / 360 x 2 x pi, about 1.571.
        data.m_ConeAngle = light.m_SpotAngle / 360.0f * 2.0f * 3.1415927f;
        const double halfRadians = double(light.m_SpotAngle) * 0.5 * 3.14159265358979323846 / 180.0;
        // The scaling is applied to the tangent of the half angle, that is to the cone's radius at
        // a given distance, and not to the angle. For 90 degrees, tan(45) x 0.71875 leads to about
        // 71.4 degrees, stored as 1.246 radians.
        data.m_InnerAngle = float(2.0 * std::atan(std::tan(halfRadians) * 0.71875));
        data.m_FalloffTable = GIFalloffOf(light, falloff);
        data.m_Guid = guid;
        data.m_Flags[1] = 1;
        data.m_Pair[1] = 1;
        GIDeliverLight(*updateManager, data);
    }
    return true;
}

// ---- The frame's diff ---------------------------------------------------------------------------

void UpdateLights(EnlightenRuntimeManager& manager)
{
    std::vector<Light*> lights;
    if (GetGISettings().IsRealtimeGIEnabled())
        (void)CollectRealtimeLights(lights);

    std::vector<GILightKeySource> sources;
    sources.reserve(lights.size());
    for (Light* light : lights)
        sources.push_back(GetGILightKeySource(*light));
    // The comparison depends on order. The same lights collected in another order get past it, but
    // their sets then have equal content hashes and the diff comes out empty.
    if (sources == manager.m_Lights.lastCollected)
        return;

    GILightSet target;
    target.records.reserve(lights.size());
    for (size_t i = 0; i < lights.size(); ++i)
        target.Append({ComputeGILightKey(sources[i]), lights[i]->GetInstanceID()});
    manager.m_Lights.lastCollected.swap(sources);

    std::vector<GILightRecord> toRemove, toAdd;
    DiffGILightSets(manager.m_Lights, target, toRemove, toAdd);
    if (toRemove.empty() && toAdd.empty())
        return;

    if (!toRemove.empty())
    {
        std::vector<Hash128> removed;
        removed.reserve(toRemove.size());
        for (const GILightRecord& record : toRemove)
        {
            // Without an update manager the keys still leave the set, so the bookkeeping follows
            // the scene even when there is no kit to tell.
            if (manager.m_UpdateManager != nullptr)
                manager.m_UpdateManager->RemoveLight(Geo::GeoGuid::FromBytes(record.key.bytes));
            removed.push_back(record.key);
        }
        manager.m_Lights.EraseKeys(removed);
    }

    for (const GILightRecord& record : toAdd)
    {
        // The record is kept whatever SendLight returns. A light with bounce intensity 0 is
        // therefore not found as new each frame; it is tried again once its key changes.
        manager.m_Lights.Append(record);
        Light* light = nullptr;
        for (Light* candidate : lights)
            if (candidate->GetInstanceID() == record.instanceID)
            {
                light = candidate;
                break;
            }
        if (light == nullptr)
            continue;
        // Has to run before GetLightData is read, since SendLight takes colour, range and matrix
        // from that data.
        light->UpdateDerivedState();
        (void)SendLight(record, light->GetLightData(), manager.m_UpdateManager, &GetInputLightFalloffTable(manager));
    }
}
