/*
 * Stores, queries and merges the realtime lighting data of loaded scenes: flat arrays of
 * renderers, systems, atlases, terrain chunks and probe set hashes that refer to each other by
 * index. AppendSceneMapping adds one scene's arrays behind the existing ones and rebases their
 * indices, recording a scene block; RemoveSceneBlock cuts such a block out again and shifts what
 * follows it. Lookups by renderer go through a sorted index that BuildRendererIndex must rebuild
 * whenever the renderer array changes, while lookups by hash scan the systems. The tail of the
 * code serializes the lighting settings, including the conversion of their older version.
 */
#include "Runtime/Camera/Lighting/GISceneMapping.h"

#include <algorithm>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // "PPtr<Object>": the renderer of an entry.
    struct GIMappingRendererPointer
    {
        // A reference, so that reading writes straight into the wrapped entry. The wrapper is a
        // temporary and must not outlive that entry.
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Goes through TransferPPtr so that the ID is handled as an object reference and not
            // as a plain integer.
            transfer.TransferPPtr(instanceID, kMetaFlagPPtrField);
        }
    };

    // Wraps a vector so that it is transferred as four named floats under the type name
    // "Vector4f". Like the pointer wrapper it refers to the caller's value and holds no copy.
    struct GIMappingVector4
    {
        Vector4f& value;
        static const char* GetTypeString() { return "Vector4f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.x, "x");
            transfer.Transfer(value.y, "y");
            transfer.Transfer(value.z, "z");
            transfer.Transfer(value.w, "w");
        }
    };

    // Transfers one array and then aligns the stream, so the next array starts at an aligned
    // position whatever the size of the elements before it. Reading and writing share this path
    // and therefore keep the same padding.
    template<class TransferFunction, class Array>
    void TransferGIMappingArray(TransferFunction& transfer, Array& data, const char* name)
    {
        transfer.Transfer(data, name);
        transfer.Align();
    }

    // The common bounds check for system indices. They come from stored data or from callers, so a
    // negative index or one past the end is an expected input that the lookups answer with an
    // empty result.
    bool GIMappingSystemInRange(const dynamic_array<EnlightenSystemInformation>& systems, int index)
    {
        return index >= 0 && size_t(index) < systems.size();
    }
}

template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    GIMappingRendererPointer pointer{renderer};
    transfer.Transfer(pointer, "renderer");
    GIMappingVector4 st{dynamicLightmapSTInSystem};
    transfer.Transfer(st, "dynamicLightmapSTInSystem");
    transfer.Transfer(systemId, "systemId");
    transfer.Transfer(instanceHash, "instanceHash");
}

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(rendererIndex, "rendererIndex");
    transfer.Transfer(rendererSize, "rendererSize");
    transfer.Transfer(atlasIndex, "atlasIndex");
    transfer.Transfer(atlasOffsetX, "atlasOffsetX");
    transfer.Transfer(atlasOffsetY, "atlasOffsetY");
    transfer.Transfer(inputSystemHash, "inputSystemHash");
    transfer.Transfer(radiositySystemHash, "radiositySystemHash");
}

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(atlasSize, "atlasSize");
    transfer.Transfer(atlasHash, "atlasHash");
    transfer.Transfer(firstSystemId, "firstSystemId");
}

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSystemId, "firstSystemId");
    transfer.Transfer(numChunksInX, "numChunksInX");
    transfer.Transfer(numChunksInY, "numChunksInY");
}

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_Probesets(kMemDynamicArray), m_SceneRanges(kMemDynamicArray),
      m_SystemAtlases(kMemDynamicArray), m_TerrainChunks(kMemDynamicArray), m_RendererIndexMap(kMemDynamicArray)
{
}

// Only the five data arrays are stored. The scene ranges and the renderer index are derived state,
// so a read has to reset or rebuild them here.
template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    TransferGIMappingArray(transfer, m_Renderers, "m_Renderers");
    TransferGIMappingArray(transfer, m_Systems, "m_Systems");
    TransferGIMappingArray(transfer, m_Probesets, "m_Probesets");
    TransferGIMappingArray(transfer, m_SystemAtlases, "m_SystemAtlases");
    TransferGIMappingArray(transfer, m_TerrainChunks, "m_TerrainChunks");
    if (transfer.IsReading())
    {
        // Old ranges would describe the arrays that were just replaced. After a read there are no
        // blocks until ResetSceneBlocks or AddSceneBlock records one.
        m_SceneRanges.clear();
        BuildRendererIndex();
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(EnlightenSceneMapping)

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererIndexMap.clear();
}

// Builds pairs of renderer ID and array position, sorted by ID for the binary search in
// FindRendererInformation. Renderers with IDs 7, 3, 7 give (3,1), (7,0), (7,2), and after removal
// of duplicates (3,1), (7,0).
void EnlightenSceneMapping::BuildRendererIndex()
{
    m_RendererIndexMap.resize_uninitialized(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererIndexMap[i] = RendererIndexPair{m_Renderers[i].renderer, int32_t(i)};
    // The sort must be stable: equal IDs stay in array order, so the unique step below keeps the
    // entry with the lowest position.
    std::stable_sort(m_RendererIndexMap.begin(), m_RendererIndexMap.end(),
                     [](const RendererIndexPair& a, const RendererIndexPair& b) { return a.instanceID < b.instanceID; });
    RendererIndexPair* end = std::unique(m_RendererIndexMap.begin(), m_RendererIndexMap.end(),
                                         [](const RendererIndexPair& a, const RendererIndexPair& b) { return a.instanceID == b.instanceID; });
    m_RendererIndexMap.resize_uninitialized(size_t(end - m_RendererIndexMap.begin()));
}

// Binary search in the sorted index; null when the ID has no entry. The pointer leads into
// m_Renderers, so it must not be kept across an append, a removal, a clear or a read.
const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(int32_t instanceID) const
{
    const RendererIndexPair* found = std::lower_bound(m_RendererIndexMap.begin(), m_RendererIndexMap.end(), instanceID,
                                                      [](const RendererIndexPair& pair, int32_t id) { return pair.instanceID < id; });
    if (found == m_RendererIndexMap.end() || found->instanceID != instanceID)
        return nullptr;
    // The index is rebuilt after every change of the renderers, so its entries name existing ones.
    return &m_Renderers[size_t(found->index)];
}

// Goes from renderer to entry to system. A renderer without an entry and an entry whose systemId
// names no system both give a default-constructed hash.
Hash128 EnlightenSceneMapping::GetSystemInputHashOfRenderer(int32_t instanceID) const
{
    const EnlightenRendererInformation* entry = FindRendererInformation(instanceID);
    if (entry == nullptr || !GIMappingSystemInRange(m_Systems, entry->systemId))
        return Hash128();
    return m_Systems[size_t(entry->systemId)].inputSystemHash;
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetFirstRendererOfSystem(int systemIndex) const
{
    if (!GIMappingSystemInRange(m_Systems, systemIndex))
        return nullptr;
    // The index is unsigned, so the upper bound is the only check needed. A system that points
    // past the renderers gives null.
    const uint32_t first = m_Systems[size_t(systemIndex)].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int EnlightenSceneMapping::GetRendererCountOfSystem(int systemIndex) const
{
    return GIMappingSystemInRange(m_Systems, systemIndex) ? int(m_Systems[size_t(systemIndex)].rendererSize) : 0;
}

// Linear scan over the input hashes. When several systems share a hash, the one with the lowest
// index wins; -1 means none matches.
int EnlightenSceneMapping::FindSystemIndexByHash(const Hash128& hash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == hash)
            return int(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystemByHash(const Hash128& hash) const
{
    const int index = FindSystemIndexByHash(hash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

// Accepts null, so that GetSystemAtlasByHash can pass on a failed search directly. A negative or
// too large atlasIndex also gives null.
const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlasByHash(const Hash128& hash) const { return GetSystemAtlas(FindSystemByHash(hash)); }

// Replaces the contents of the output; entry i belongs to system i, so the result can be matched
// with system indices.
void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbeSetHashes(dynamic_array<Hash128>& out) const { out.assign(m_Probesets.begin(), m_Probesets.end()); }

int FindSceneBlock(const dynamic_array<SceneMappingBlock>& blocks, int sceneHandle)
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

// The leading :: is required: inside the class the member's name hides the free function with the
// same name.
int EnlightenSceneMapping::FindSceneBlock(int sceneHandle) const { return ::FindSceneBlock(m_SceneRanges, sceneHandle); }

// A terrain entry stores no renderer ID of its own. It is recognised by the first renderer of its
// first system, and the outputs are left untouched when no entry matches.
bool EnlightenSceneMapping::GetTerrainSystems(int32_t instanceID, int& firstSystem, int& chunksX, int& chunksY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetFirstRendererOfSystem(terrain.firstSystemId);
        if (first != nullptr && first->renderer == instanceID)
        {
            firstSystem = terrain.firstSystemId;
            chunksX = terrain.numChunksInX;
            chunksY = terrain.numChunksInY;
            return true;
        }
    }
    return false;
}

// Finds the chunk of a terrain whose system has the given input hash and returns the part of the
// terrain that it covers, as scale in x and y and offset in z and w. The output is written only on
// success.
bool EnlightenSceneMapping::GetTerrainChunkST(Vector4f& scaleOffset, int32_t instanceID, const Hash128& hash) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetFirstRendererOfSystem(terrain.firstSystemId);
        // The chunk counts are divisors below, so entries with a count of zero or less are skipped
        // along with those of other renderers.
        if (first == nullptr || first->renderer != instanceID || terrain.numChunksInX <= 0 || terrain.numChunksInY <= 0)
            continue;
        const int chunkCount = terrain.numChunksInX * terrain.numChunksInY;
        for (int j = 0; j < chunkCount; ++j)
        {
            // The chunks of a terrain occupy consecutive systems, starting at firstSystemId and
            // running along X first. Once one index is past the end, the following ones are too,
            // hence the break.
            const int system = terrain.firstSystemId + j;
            if (!GIMappingSystemInRange(m_Systems, system))
                break;
            if (m_Systems[size_t(system)].inputSystemHash != hash)
                continue;
            const float nx = float(terrain.numChunksInX);
            const float ny = float(terrain.numChunksInY);
            // With 4 by 2 chunks and j = 6, the scale is (0.25, 0.5), the column is 6 % 4 = 2 and
            // the row is 6 / 4 = 1, giving the offset (0.5, 0.5).
            scaleOffset = Vector4f(1.0f / nx, 1.0f / ny, float(j % terrain.numChunksInX) / nx, float(j / terrain.numChunksInX) / ny);
            return true;
        }
    }
    return false;
}

// Compares the hash with the first system of each terrain only, so the hash of a later chunk does
// not find its terrain.
bool EnlightenSceneMapping::GetTerrainChunkCountsByHash(int& chunksX, int& chunksY, const Hash128& hash) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (!GIMappingSystemInRange(m_Systems, terrain.firstSystemId) || m_Systems[size_t(terrain.firstSystemId)].inputSystemHash != hash)
            continue;
        chunksX = terrain.numChunksInX;
        chunksY = terrain.numChunksInY;
        return true;
    }
    return false;
}

// Returns the stored transform as it is unless the renderer is statically batched. For those it
// first undoes the renderer's own scale-offset, which the batched UVs already contain.
Vector4f EnlightenSceneMapping::ComputeDynamicLightmapST(const Renderer* renderer, const EnlightenRendererInformation& entry)
{
    const Vector4f& stored = entry.dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetRendererData().staticBatchSubMeshCount == 0)
        return stored;
    // A statically batched renderer's realtime UVs were baked into the batch with its own
    // scale-offset; the system's transform is applied on top of that.
    const Vector4f& own = renderer->GetRendererData().realtimeLightmapScaleOffset;
    if (own.x == 0.0f || own.y == 0.0f)
        return stored;  // a zero scale has no inverse
    // Solves uv' = own.x * u + own.z for u and inserts it into stored.x * u + stored.z. With
    // stored scale 0.5 and offset 0.25, own scale 0.25 and offset 0.5, the result is scale 2 and
    // offset -0.75: u = 1 is baked as 0.75 and maps to 0.75, just as the stored transform maps u =
    // 1.
    return Vector4f(stored.x / own.x, stored.y / own.y, stored.z - stored.x * own.z / own.x, stored.w - stored.y * own.w / own.y);
}

// Declares the whole current data to be one scene's block. With no systems and no probe sets the
// list stays empty.
void EnlightenSceneMapping::ResetSceneBlocks(int sceneHandle)
{
    m_SceneRanges.clear();
    if (HasSystemsOrProbeSets())
        AddSceneBlock(sceneHandle, 0, int(m_Systems.size()), 0, int(m_Probesets.size()));
}

// Records the range without checking it against the arrays or looking for an earlier block of the
// same scene; FindSceneBlock would return the earlier one.
void EnlightenSceneMapping::AddSceneBlock(int sceneHandle, int firstSystem, int systemCount, int firstProbeSet, int probeSetCount)
{
    SceneMappingBlock block;
    block.sceneHandle = sceneHandle;
    block.firstSystem = firstSystem;
    block.systemCount = systemCount;
    block.firstProbeSet = firstProbeSet;
    block.probeSetCount = probeSetCount;
    m_SceneRanges.push_back(block);
}

// Merges another mapping behind this one as a single block; the other's own scene ranges are not
// carried over. Its indices count from its own array starts, so each kind is raised by the old
// size of the array it points into.
void EnlightenSceneMapping::AppendSceneMapping(int sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes must be taken before the inserts, because they are both the start of the new block
    // and the offsets for rebasing.
    const size_t R = m_Renderers.size(), S = m_Systems.size(), P = m_Probesets.size(), A = m_SystemAtlases.size(), T = m_TerrainChunks.size();
    AddSceneBlock(sceneHandle, int(S), int(other.m_Systems.size()), int(P), int(other.m_Probesets.size()));
    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    m_Probesets.insert(m_Probesets.end(), other.m_Probesets.begin(), other.m_Probesets.end());
    for (size_t i = R; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += int32_t(S);
    // With 10 renderers and 2 atlases already present, an appended system with rendererIndex 4 and
    // atlasIndex 0 ends up with 14 and 2. Entries before S are already correct and must not be
    // shifted again.
    for (size_t i = S; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(R);
        m_Systems[i].atlasIndex += int32_t(A);
    }
    for (size_t i = A; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += int32_t(S);
    for (size_t i = T; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += int32_t(S);
    BuildRendererIndex();
}

// Removes a block's systems with their renderers, atlases and terrain chunks, and its probe sets,
// then closes the gaps in the remaining indices. The result tells the caller how atlas indices
// behind the removed range moved. An invalid block index changes nothing and returns a default
// result.
LightmapIndexShift EnlightenSceneMapping::RemoveSceneBlock(int blockIndex)
{
    LightmapIndexShift result;
    if (blockIndex < 0 || size_t(blockIndex) >= m_SceneRanges.size())
        return result;
    // Copied, because the erase below invalidates a reference into the array.
    const SceneMappingBlock block = m_SceneRanges[size_t(blockIndex)];
    const bool wasLast = size_t(blockIndex) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + blockIndex);

    // A block is trusted only as far as it names existing systems and probe sets: a block that
    // runs past the arrays is clipped to them rather than erasing outside them.
    const int b = std::clamp(block.firstSystem, 0, int(m_Systems.size()));
    // With 10 systems, a block starting at 8 with a count of 5 is cut to 2. The clipped counts are
    // also used for the shifts below, so these match what was really erased.
    const int c = std::clamp(block.systemCount, 0, int(m_Systems.size()) - b);
    const int d = std::clamp(block.firstProbeSet, 0, int(m_Probesets.size()));
    const int e = std::clamp(block.probeSetCount, 0, int(m_Probesets.size()) - d);

    if (c > 0)
    {
        const EnlightenSystemInformation& firstSystem = m_Systems[size_t(b)];
        const EnlightenSystemInformation& lastSystem = m_Systems[size_t(b + c - 1)];
        // The renderer range runs from the first system's start to the last system's end. This
        // relies on renderers being stored in the order of their systems. The two references point
        // into m_Systems, so they must be read before it is erased.
        const int i = std::min(int(firstSystem.rendererIndex), int(m_Renderers.size()));
        const int rendererEnd = std::clamp(int(lastSystem.rendererIndex + lastSystem.rendererSize), i, int(m_Renderers.size()));
        const int w = rendererEnd - i;
        int j = int(m_SystemAtlases.size());
        int t = 0;
        // Finds the lowest and highest atlas used by the block. The whole span between them is
        // erased, so a block's atlases must be contiguous and not shared with another block.
        for (int s = b; s < b + c; ++s)
        {
            j = std::min(j, m_Systems[size_t(s)].atlasIndex);
            t = std::max(t, m_Systems[size_t(s)].atlasIndex);
        }
        j = std::clamp(j, 0, int(m_SystemAtlases.size()));
        // The lower limit j - 1 allows an empty span: with no atlases at all, j is 0, t becomes -1
        // and atlasCount is 0.
        t = std::clamp(t, j - 1, int(m_SystemAtlases.size()) - 1);
        const int atlasCount = t - j + 1;
        const bool lastAtlas = t + 1 >= int(m_SystemAtlases.size());

        m_Renderers.erase(m_Renderers.begin() + i, m_Renderers.begin() + i + w);
        m_Systems.erase(m_Systems.begin() + b, m_Systems.begin() + b + c);
        m_SystemAtlases.erase(m_SystemAtlases.begin() + j, m_SystemAtlases.begin() + j + atlasCount);
        // After the erase, position i holds the first renderer behind the gap. If systems 3 and 4
        // were removed, a systemId of 5 becomes 3.
        for (size_t r = size_t(i); r < m_Renderers.size(); ++r)
            m_Renderers[r].systemId -= c;
        for (size_t s = size_t(b); s < m_Systems.size(); ++s)
        {
            m_Systems[s].rendererIndex -= uint32_t(w);
            m_Systems[s].atlasIndex -= atlasCount;
        }
        if (!lastAtlas)
            for (size_t a = size_t(j); a < m_SystemAtlases.size(); ++a)
                m_SystemAtlases[a].firstSystemId -= c;
        // Compacts the terrain entries in place; kept never passes k, so no unread entry is
        // overwritten. Entries that start inside the removed systems are dropped, those behind
        // move back by c, and those before stay unchanged.
        size_t kept = 0;
        for (size_t k = 0; k < m_TerrainChunks.size(); ++k)
        {
            EnlightenTerrainChunksInformation terrain = m_TerrainChunks[k];
            if (terrain.firstSystemId >= b && terrain.firstSystemId < b + c)
                continue;
            if (terrain.firstSystemId >= b + c)
                terrain.firstSystemId -= c;
            m_TerrainChunks[kept++] = terrain;
        }
        m_TerrainChunks.resize_uninitialized(kept);
        // Uses the old numbering: removing atlases 2 and 3 gives {4, -2}, so old index 4 becomes
        // 2. For the last block in the list the default result is returned.
        if (!wasLast)
            result = LightmapIndexShift{t + 1, -atlasCount};
    }
    if (e > 0)
        m_Probesets.erase(m_Probesets.begin() + d, m_Probesets.begin() + d + e);
    // The block that followed the removed one now sits at blockIndex. Blocks later in the list are
    // taken to lie later in the arrays, as appending arranges them. Ranges with a count of zero
    // own nothing and keep their start.
    for (size_t k = size_t(blockIndex); k < m_SceneRanges.size(); ++k)
    {
        if (m_SceneRanges[k].systemCount > 0)
            m_SceneRanges[k].firstSystem -= c;
        if (m_SceneRanges[k].probeSetCount > 0)
            m_SceneRanges[k].firstProbeSet -= e;
    }
    // Renderer positions have changed, so the old index would lead to wrong entries.
    BuildRendererIndex();
    return result;
}

// Transfers the settings under version 2 and converts data of version 1, which described the
// environment mode by a bool.
template<class TransferFunction>
void GISettingsField::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(value.m_BounceScale, "m_BounceScale");
    transfer.Transfer(value.m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(value.m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(value.m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    // Checked at compile time so that transfer types without an IsWriting method still compile;
    // they take the plain path at the end.
    if constexpr (requires { transfer.IsWriting(); })
    {
        if (transfer.IsWriting())
        {
            // Baked environment lighting needs baked lightmaps; without them the file says realtime.
            uint32_t stored = value.m_EnvironmentLightingMode == 1 && !value.m_EnableBakedLightmaps ? 0u : value.m_EnvironmentLightingMode;
            // Writes a local copy, so saving does not alter the setting in memory. Mode 1 with
            // baked lightmaps off is stored as 0 and thus comes back as 0 after loading.
            transfer.Transfer(stored, "m_EnvironmentLightingMode");
        }
        else
            transfer.Transfer(value.m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    }
    else
        transfer.Transfer(value.m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(value.m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(value.m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    // Must come after the regular fields, so that the converted value replaces whatever the mode
    // field above left behind: true becomes mode 0, false becomes mode 1.
    if (transfer.IsSafeRead() && transfer.IsOldVersion(1))
    {
        bool dynamicEnvironment = true;
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        value.m_EnvironmentLightingMode = dynamicEnvironment ? 0u : 1u;
    }
}

// The template's body is visible only here, so each transfer type used from other sources needs
// its own instantiation; without one, linking fails.
template void GISettingsField::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
template void GISettingsField::Transfer<StreamReadTransfer>(StreamReadTransfer&);
template void GISettingsField::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void GISettingsField::Transfer<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&);
template void GISettingsField::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
