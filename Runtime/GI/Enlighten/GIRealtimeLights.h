#pragma once
// The realtime lights the GI kit lights its input points with. Each frame the scene's realtime-GI
// lights are keyed by a 128-bit hash of their GI-relevant state; the manager keeps the keys it sent,
// so a changed light leaves the kit under its old key and comes back under its new one, and frames
// with unchanged lights cost one key per light and one content-hash comparison. Also the falloff
// table the kit samples for point and spot lights. Main thread only.
#include <cstdint>
#include <vector>

#include "Platform/GIKit/KitRuntime.h"
#include "Runtime/Utilities/Hash128.h"

class EnlightenRuntimeManager;
class Light;
class LightFalloffTable;
class SharedLightData;
struct ColorRGBAf;

// A light as the kit knows it: the key of its state and its instance id.
struct GILightRecord
{
    Hash128 key;
    int32_t instanceID = 0;
};

// What a light's key is made of: its state hash and its bake-type pair.
struct GILightKeySource
{
    Hash128 lightHash;
    int32_t bakeType = 0;
    int32_t secondValue = 0;
    bool operator==(const GILightKeySource& other) const
    {
        return lightHash == other.lightHash && bakeType == other.bakeType && secondValue == other.secondValue;
    }
};

// Light records in an array sorted by key lazily (of equal keys the first stays), with a cached
// content hash chained over the sorted keys from seeds 0.
class GILightSet
{
public:
    void Append(const GILightRecord& record);
    void EnsureSorted();
    Hash128 ContentHash();
    // Erases the records of the keys (each present at most once): the last record moves into each
    // freed place, highest place first.
    void EraseKeys(const std::vector<Hash128>& keys);
    void Clear();

    size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }

    std::vector<GILightRecord> records;
    bool needsSort = false;
    bool contentChanged = false;
    Hash128 contentHash;
    // What the last frame's lights were keyed from, in the order they were collected: a frame that
    // collects the same in the same order has the same keys and nothing to diff. Cleared with the set.
    std::vector<GILightKeySource> lastCollected;
};

// The records only in current (to remove) and only in target (to add), each ascending by key;
// nothing at all when both content hashes are equal.
void DiffGILightSets(GILightSet& current, GILightSet& target, std::vector<GILightRecord>& toRemove,
                     std::vector<GILightRecord>& toAdd);

// The light's key: its state hash (HashLight) over a hash of its bake type and mixed mode.
Hash128 ComputeGILightKey(Light& light);
GILightKeySource GetGILightKeySource(Light& light);
Hash128 ComputeGILightKey(const GILightKeySource& source);
Hash128 ComputeGILightKey(const Hash128& lightHash, int32_t bakeType, int32_t secondValue);

// The falloff table the kit samples for point and spot lights: a 16-float block (the kit's defaults,
// then entries 0 and 1 zero and 2 to 14 the engine's attenuation), and the engine's counted table the
// lights hold, with the manager's count on it.
class VeltoInputLightFalloffTable final : public Enlighten::InputLightFalloffTable
{
public:
    VeltoInputLightFalloffTable();
    ~VeltoInputLightFalloffTable() override;
    VeltoInputLightFalloffTable(const VeltoInputLightFalloffTable&) = delete;
    VeltoInputLightFalloffTable& operator=(const VeltoInputLightFalloffTable&) = delete;

    LightFalloffTable* GetSharedTable() const { return m_Shared; }

private:
    LightFalloffTable* m_Shared = nullptr;
};

// Fills the 16 entries as the kit's light records use them.
void FillGIInputLightFalloffTable(float* table);
// The manager's table, made on first request; released with the manager.
VeltoInputLightFalloffTable& GetInputLightFalloffTable(EnlightenRuntimeManager& manager);
void ReleaseInputLightFalloffTable(EnlightenRuntimeManager& manager);
// LightingServices::acquireFalloffTable: the current manager's table with a count for the caller;
// null without a manager.
LightFalloffTable* AcquireGIFalloffTable();

// The colour a light bounces with: the linear final colour times the bounce intensity when lights use
// linear intensity, else intensity x colour x bounce intensity with red, green and blue converted to
// linear space.
ColorRGBAf BounceColor(const SharedLightData& light);

// Hands the light to the kit (queued when its worker takes commands, else at once). False (nothing
// sent) without a kit, for types other than spot, directional and point, and for bounce intensity 0.
// falloff: the table point and spot records refer to when the light holds one.
bool SendLight(const GILightRecord& record, const SharedLightData& light, Enlighten::IUpdateManager* updateManager,
               Enlighten::InputLightFalloffTable* falloff = nullptr);

// The frame's light diff: the scene's realtime-GI lights (none while realtime GI is off) against the
// ones the kit has; removed keys leave the kit, added ones are sent.
void UpdateLights(EnlightenRuntimeManager& manager);
