/*
 * Loads and stores the light probe asset and guards the data that the cell walk indexes.
 * LightProbes::Transfer passes through the nested Transfer functions of the probe data, cells and
 * occlusion records; after a read, CheckLoadedData has DescribeLightProbeDataFault compare counts
 * and index ranges and empties the asset on a fault. Probe sets are found by hash through a sorted
 * copy that BuildProbeSetIndexMap makes for FindProbeSetOffset. Realtime coefficients are not
 * stored with the asset but attached by pointer, and a change of either kind is announced through
 * the lightProbesChanged callback.
 */
#include "Runtime/Camera/Lighting/LightProbes.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/StringFormat.h"

// Spherical harmonics take part in the transfers as "SphericalHarmonicsL2" with the 27 coefficients
// "sh[ 0]" ... "sh[26]".
template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString(const SphericalHarmonicsL2&) { return "SphericalHarmonicsL2"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        // Each coefficient is transferred as a field of its own, in index order, so both the order
        // and the names belong to the stored form.
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(data.sh[i], GetSphericalHarmonicsCoefficientName(i));
    }
};

template<class TransferFunction>
void Matrix3x4f::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[3][4] = {{"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
    // Elements go row by row: e00 to e03 first, e20 to e23 last.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            transfer.Transfer(e[r][c], kNames[r][c]);
}

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    // The slots are separate named fields, not an array with a count, so a cell has a fixed set of
    // fields: four indices, four neighbours, then the matrix.
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    transfer.Transfer(matrix, "matrix");
}

ProbeSetTetrahedralization::ProbeSetTetrahedralization() : m_Tetrahedra(kMemDynamicArray), m_HullRays(kMemDynamicArray) {}

template<class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
    // The same function serves reading and writing, so an alignment step added or removed here
    // changes both the stored layout and what a read expects.
    transfer.Align();
    TransferVectorValueList(transfer, m_HullRays, "m_HullRays");
    transfer.Align();
}

template<class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Hash, "m_Hash");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void ProbeSetHashIndexPair::Transfer(TransferFunction& transfer)
{
    // The names first and second are those of a map entry; LightProbeData transfers its array of
    // these pairs under the type string "map".
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

LightProbeData::LightProbeData() : m_ProbeSets(kMemGI), m_Positions(kMemGI), m_NonTetrahedralizedProbeSetIndexMap(kMemGI) {}

template<class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
    transfer.Transfer(m_ProbeSets, "m_ProbeSets");
    transfer.Align();
    TransferVectorValueList(transfer, m_Positions, "m_Positions");
    transfer.Align();
    transfer.TransferWithTypeString(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap", "map");
}

namespace
{
    // One occlusion list: stored with its count; a read keeps the first four stored values and the
    // slots past what is stored, and reads past any further values.
    template<class TransferFunction, class T>
    void TransferOcclusionSlots(TransferFunction& transfer, T (&slots)[4], const char* name)
    {
        dynamic_array<T> values(kMemTempAlloc);
        if (!transfer.IsReading())
            values.assign(slots, slots + 4);
        transfer.TransferWithTypeString(values, name, "staticvector");
        // A property that was not read leaves the slots untouched. Two stored values 5 and 7 read
        // into slots of -1 give 5, 7, -1, -1; of six stored values the first four are kept.
        if (transfer.IsReading() && transfer.DidReadLastProperty())
            std::copy(values.begin(), values.begin() + std::min<size_t>(values.size(), 4), slots);
    }
}

template<class TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    TransferOcclusionSlots(transfer, m_ProbeOcclusionLightIndex, "m_ProbeOcclusionLightIndex");
    TransferOcclusionSlots(transfer, m_Occlusion, "m_Occlusion");
    TransferOcclusionSlots(transfer, m_OcclusionMaskChannel, "m_OcclusionMaskChannel");
}

// ---- Probe-set lookups ---------------------------------------------------------------------------

void BuildProbeSetIndexMap(const LightProbeData& data, ProbeSetIndexMap& map)
{
    // The map holds copies of the probe sets, so it must be built again whenever m_ProbeSets
    // changes.
    map.clear();
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        map.push_back(std::make_pair(set.m_Hash, set));
    // The binary search in FindProbeSetOffset depends on this order. Sets with equal hashes end up
    // in no defined order among themselves.
    std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

int32_t FindProbeSetOffset(const ProbeSetIndexMap& map, const Hash128& hash)
{
    // The search stops at the first entry not less than the key, which may be a larger hash:
    // looking for 20 among 10 and 30 lands on 30. The equality test turns that into -1.
    const auto found = std::lower_bound(map.begin(), map.end(), hash, [](const auto& entry, const Hash128& key) { return entry.first < key; });
    if (found == map.end() || !(found->first == hash))
        return -1;
    return found->second.m_Offset;
}

// ---- Checks of loaded data -----------------------------------------------------------------------

core::string DescribeLightProbeDataFault(const LightProbeData& data, size_t bakedCoefficientCount, size_t occlusionCount)
{
    // Counts are widened to signed 64 bits so that they compare correctly with the signed stored
    // indices.
    const int64_t probeCount = int64_t(data.m_Positions.size());
    const int64_t cellCount = int64_t(data.m_Tetrahedralization.m_Tetrahedra.size());
    const int64_t rayCount = int64_t(data.m_Tetrahedralization.m_HullRays.size());
    // Coefficients and occlusion records run parallel to the positions, one per probe, so both
    // counts must match exactly.
    if (int64_t(bakedCoefficientCount) != probeCount)
        return Format("%lld baked coefficients for %lld probes", (long long)bakedCoefficientCount, (long long)probeCount);
    if (int64_t(occlusionCount) != probeCount)
        return Format("%lld occlusion records for %lld probes", (long long)occlusionCount, (long long)probeCount);
    for (int64_t c = 0; c < cellCount; ++c)
    {
        const Tetrahedron& cell = data.m_Tetrahedralization.m_Tetrahedra[size_t(c)];
        // The fourth index of a hull cell is a marker, not a probe, so only three are checked.
        const bool hullCell = cell.indices[3] < 0;
        for (int k = 0; k < (hullCell ? 3 : 4); ++k)
        {
            const int32_t probe = cell.indices[k];
            if (probe < 0 || probe >= probeCount)
                return Format("cell %lld names probe %d of %lld", (long long)c, probe, (long long)probeCount);
            // The solver reads the ray array with the probe number. There may be fewer rays than
            // probes: with 5 probes and 3 rays a hull cell may name probe 2 but not probe 3.
            if (hullCell && probe >= rayCount)
                return Format("hull cell %lld has no hull ray for probe %d", (long long)c, probe);
        }
        // Negative neighbours pass, since they mean that no cell lies across that face;
        // LocateProbeCell stops there.
        for (int k = 0; k < 4; ++k)
            if (cell.neighbors[k] >= cellCount)
                return Format("cell %lld names neighbour %d of %lld cells", (long long)c, cell.neighbors[k], (long long)cellCount);
    }
    // The sum is formed in 64 bits: an offset of 2147483647 with a size of 1 gives 2147483648 and
    // is rejected, where 32 bits would overflow.
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        if (set.m_Offset < 0 || set.m_Size < 0 || int64_t(set.m_Offset) + set.m_Size > probeCount)
            return Format("a probe set of %d probes at %d lies outside the %lld probes", set.m_Size, set.m_Offset, (long long)probeCount);
    // An empty string is the sign that the data fits together; CheckLoadedData tests for exactly
    // that.
    return core::string();
}

// ---- The asset -----------------------------------------------------------------------------------

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_BakedCoefficients(kMemDynamicArray)
    , m_BakedLightOcclusion(kMemDynamicArray)
{
}

LightProbes::~LightProbes() {}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // No field holds a persistent pointer: remapping visits nothing past the name.
    if (!transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        transfer.Align();
        transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
        transfer.Align();
        // The check compares the counts of all three members, so it can run only after the last of
        // them has been read.
        if (transfer.IsReading())
            CheckLoadedData();
    }
    // Runs at the end of each transfer, whatever its kind. After a read the check has already been
    // made, so listeners see either data that passed it or an empty asset.
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

void LightProbes::CheckLoadedData()
{
    // The cell walk and the probe lookups index the arrays with the stored indices: data that does not
    // fit together is dropped whole, so that the scene counts as having no probes.
    const core::string fault = DescribeLightProbeDataFault(m_Data, m_BakedCoefficients.size(), m_BakedLightOcclusion.size());
    if (fault.empty())
        return;
    ErrorStringObject(Format("The light probes \"%s\" are damaged (%s) and are not used.", GetName(), fault.c_str()).c_str(), GetInstanceID());
    // All three members are emptied together, which keeps their counts equal at 0. With no
    // positions left, FindLightProbeInterpolation returns false and SceneHasLightProbes no longer
    // has data to report.
    m_Data = LightProbeData();
    m_BakedCoefficients.clear();
    m_BakedLightOcclusion.clear();
}

void LightProbes::AttachRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    // An array of the wrong size is refused: the earlier pointer stays and no callback runs. Null
    // passes and detaches the current array.
    if (coefficients != nullptr && coefficients->size() != m_Data.m_Positions.size())
        return;
    // Geometry jobs already under way are waited for before the pointer changes, so they do not
    // meet the swap halfway through.
    if (IsGfxDeviceCreated())
        GetGfxDevice().WaitForPendingGeometryJobs();
    // Only the pointer is kept, so the caller's array must stay alive, with the same number of
    // entries, for as long as it is attached.
    m_RealtimeCoefficients = coefficients;
    GetGlobalCallbacks().lightProbesChanged.Invoke();
}

// The Transfer templates are defined in this source file, so they are instantiated here, after
// their definitions.
VELTO_INSTANTIATE_TRANSFER_FUNCTION(LightProbes)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(LightProbes)

void ProvideLightProbesClassImplementation()
{
    // The class becomes creatable through its ClassID once this has run; the size comes from
    // sizeof and so follows changes to the members.
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<LightProbes>;
    implementation.size = int32_t(sizeof(LightProbes));
    ProvideEngineClassImplementation(ClassID::LightProbes, implementation);
}
