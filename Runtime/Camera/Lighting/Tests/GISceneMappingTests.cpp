// The realtime GI scene mapping: the renderer index, the lookups by system and hash, terrain chunks,
// merging and removing scene blocks; and the GI settings' write rule.
#include "Runtime/Camera/Lighting/GISceneMapping.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"

namespace
{
    EnlightenRendererInformation MappingRenderer(int32_t id, int32_t system)
    {
        EnlightenRendererInformation r;
        r.renderer = id;
        r.systemId = system;
        return r;
    }

    EnlightenSystemInformation MappingSystem(uint32_t first, uint32_t size, int32_t atlas, uint64_t hash)
    {
        EnlightenSystemInformation s;
        s.rendererIndex = first;
        s.rendererSize = size;
        s.atlasIndex = atlas;
        s.inputSystemHash = Hash128(hash, 0);
        s.radiositySystemHash = Hash128(hash, 1);
        return s;
    }

    EnlightenSystemAtlasInformation MappingAtlas(int32_t firstSystem)
    {
        EnlightenSystemAtlasInformation a;
        a.atlasSize = 64;
        a.firstSystemId = firstSystem;
        return a;
    }

    // One renderer per system, systems [0, count) in atlases of `perAtlas` systems each, renderer
    // instance ids from `firstID`, hashes from `firstHash`.
    EnlightenSceneMapping MakeMapping(int systems, int renderersPerSystem, int perAtlas, int32_t firstID, uint64_t firstHash)
    {
        EnlightenSceneMapping m;
        for (int s = 0; s < systems; ++s)
        {
            m.m_Systems.push_back(MappingSystem(uint32_t(m.m_Renderers.size()), uint32_t(renderersPerSystem), s / perAtlas, firstHash + uint64_t(s)));
            for (int r = 0; r < renderersPerSystem; ++r)
                m.m_Renderers.push_back(MappingRenderer(firstID + int32_t(m.m_Renderers.size()), s));
            if (s % perAtlas == 0)
                m.m_SystemAtlases.push_back(MappingAtlas(s));
        }
        m.BuildRendererIndex();
        return m;
    }
}

TEST(GISceneMappingTest, TheRendererIndexIsSortedAndKeepsTheLowerEntryOfADuplicate)
{
    EnlightenSceneMapping m;
    for (int32_t id : {40, 12, 25, 12})
        m.m_Renderers.push_back(MappingRenderer(id, 0));
    m.BuildRendererIndex();
    ASSERT_EQ(m.m_RendererIndexMap.size(), 3u);
    const int32_t expected[3][2] = {{12, 1}, {25, 2}, {40, 0}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m.m_RendererIndexMap[size_t(i)].instanceID, expected[i][0]);
        EXPECT_EQ(m.m_RendererIndexMap[size_t(i)].index, expected[i][1]);
    }
    EXPECT_EQ(m.FindRendererInformation(12), &m.m_Renderers[1]);
    EXPECT_EQ(m.FindRendererInformation(40), &m.m_Renderers[0]);
    EXPECT_EQ(m.FindRendererInformation(13), nullptr);
    EXPECT_EQ(m.FindRendererInformation(41), nullptr);
}

TEST(GISceneMappingTest, LookupsBySystemAndHashAnswerNothingOutsideTheMapping)
{
    EnlightenSceneMapping m = MakeMapping(3, 2, 2, 100, 0x50);
    EXPECT_EQ(m.FindSystemIndexByHash(Hash128(0x51, 0)), 1);
    EXPECT_EQ(m.GetSystemAtlasByHash(Hash128(0x52, 0)), &m.m_SystemAtlases[1]);
    EXPECT_EQ(m.GetSystemInputHashOfRenderer(103), Hash128(0x51, 0));
    EXPECT_FALSE(m.GetSystemInputHashOfRenderer(99).IsValid());
    EXPECT_EQ(m.GetFirstRendererOfSystem(2), &m.m_Renderers[4]);
    EXPECT_EQ(m.GetRendererCountOfSystem(2), 2);
    for (int outside : {-1, 3})
    {
        EXPECT_EQ(m.GetFirstRendererOfSystem(outside), nullptr) << outside;
        EXPECT_EQ(m.GetRendererCountOfSystem(outside), 0) << outside;
    }
    // A hash differing from a system's in its second half only is another hash.
    for (const Hash128& unknown : {Hash128(0x99, 0), Hash128(0x51, 7), Hash128()})
    {
        EXPECT_EQ(m.FindSystemIndexByHash(unknown), -1);
        EXPECT_EQ(m.FindSystemByHash(unknown), nullptr);
        EXPECT_EQ(m.GetSystemAtlasByHash(unknown), nullptr);
    }
    // An atlas index past the atlases names no atlas.
    m.m_Systems[0].atlasIndex = 9;
    EXPECT_EQ(m.GetSystemAtlas(&m.m_Systems[0]), nullptr);
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    m.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[2], Hash128(0x52, 1));
}

TEST(GISceneMappingTest, TerrainChunksTakeTheirPlaceInTheGrid)
{
    // A 4 x 2 terrain whose eight chunk systems all list the terrain renderer 7 first.
    EnlightenSceneMapping m;
    for (int j = 0; j < 8; ++j)
    {
        m.m_Systems.push_back(MappingSystem(uint32_t(j), 1, 0, 0x10 + uint64_t(j)));
        m.m_Renderers.push_back(MappingRenderer(7, j));
    }
    m.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{0, 4, 2});
    m.BuildRendererIndex();
    Vector4f st(0, 0, 0, 0);
    ASSERT_TRUE(m.GetTerrainChunkST(st, 7, Hash128(0x15, 0)));
    EXPECT_EQ(st, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    EXPECT_FALSE(m.GetTerrainChunkST(st, 8, Hash128(0x15, 0)));
    EXPECT_FALSE(m.GetTerrainChunkST(st, 7, Hash128(0x18, 0)));
    int first = -1, x = 0, y = 0;
    ASSERT_TRUE(m.GetTerrainSystems(7, first, x, y));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(x * 10 + y, 42);
    EXPECT_TRUE(m.GetTerrainChunkCountsByHash(x, y, Hash128(0x10, 0)));
    EXPECT_FALSE(m.GetTerrainChunkCountsByHash(x, y, Hash128(0x11, 0)));
}

TEST(GISceneMappingTest, AnAppendedSceneMovesItsIndicesPastTheCurrentArrays)
{
    // 5 renderers, 4 systems, 2 atlases and one probe set; then 3 renderers and 2 systems.
    EnlightenSceneMapping active = MakeMapping(4, 1, 2, 1, 0x100);
    active.m_Renderers.push_back(MappingRenderer(5, 3));
    active.m_Systems[3].rendererSize = 2;
    active.m_Probesets.push_back(Hash128(1, 1));
    active.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{2, 1, 1});
    active.ResetSceneBlocks(1);
    EnlightenSceneMapping loaded = MakeMapping(2, 1, 1, 20, 0x200);
    loaded.m_Renderers.push_back(MappingRenderer(22, 1));
    loaded.m_Systems[1].rendererSize = 2;
    loaded.m_Probesets.push_back(Hash128(2, 2));
    loaded.m_TerrainChunks.push_back(EnlightenTerrainChunksInformation{1, 1, 1});

    active.AppendSceneMapping(9, loaded);
    ASSERT_EQ(active.m_SceneRanges.size(), 2u);
    const SceneMappingBlock& block = active.m_SceneRanges[1];
    EXPECT_FALSE(block.hash.IsValid());
    EXPECT_EQ(block.sceneHandle, 9);
    EXPECT_EQ(block.firstSystem, 4);
    EXPECT_EQ(block.systemCount, 2);
    EXPECT_EQ(block.firstProbeSet, 1);
    EXPECT_EQ(block.probeSetCount, 1);
    ASSERT_EQ(active.m_Systems.size(), 6u);
    EXPECT_EQ(active.m_Systems[4].rendererIndex, 5u);
    EXPECT_EQ(active.m_Systems[5].rendererIndex, 6u);
    EXPECT_EQ(active.m_Systems[4].atlasIndex, 2);
    EXPECT_EQ(active.m_Systems[5].atlasIndex, 3);
    EXPECT_EQ(active.m_Renderers[7].systemId, 5);
    EXPECT_EQ(active.m_SystemAtlases[3].firstSystemId, 5);
    EXPECT_EQ(active.m_TerrainChunks[1].firstSystemId, 5);
    EXPECT_EQ(active.FindRendererInformation(22), &active.m_Renderers[7]);

    // Removing the first scene lowers the second's indices and asks the realtime indices from
    // atlas 2 on to move down by 2.
    const LightmapIndexShift shift = active.RemoveSceneBlock(0);
    EXPECT_EQ(shift.first, 2);
    EXPECT_EQ(shift.change, -2);
    ASSERT_EQ(active.m_Systems.size(), 2u);
    EXPECT_EQ(active.m_Systems[0].rendererIndex, 0u);
    EXPECT_EQ(active.m_Systems[1].atlasIndex, 1);
    EXPECT_EQ(active.m_Renderers[2].systemId, 1);
    EXPECT_EQ(active.m_SystemAtlases[1].firstSystemId, 1);
    ASSERT_EQ(active.m_TerrainChunks.size(), 1u);
    EXPECT_EQ(active.m_TerrainChunks[0].firstSystemId, 1);
    ASSERT_EQ(active.m_Probesets.size(), 1u);
    EXPECT_EQ(active.m_Probesets[0], Hash128(2, 2));
    ASSERT_EQ(active.m_SceneRanges.size(), 1u);
    EXPECT_EQ(active.m_SceneRanges[0].firstSystem, 0);
    EXPECT_EQ(active.m_SceneRanges[0].firstProbeSet, 0);
    EXPECT_EQ(active.FindRendererInformation(1), nullptr);
    EXPECT_EQ(active.FindRendererInformation(22), &active.m_Renderers[2]);

    // Removing the only block empties everything and moves nothing.
    const LightmapIndexShift last = active.RemoveSceneBlock(0);
    EXPECT_EQ(last.first, -1);
    EXPECT_EQ(last.change, 0);
    EXPECT_TRUE(active.m_Renderers.empty() && active.m_Systems.empty() && active.m_Probesets.empty() && active.m_SceneRanges.empty() &&
                active.m_SystemAtlases.empty() && active.m_TerrainChunks.empty() && active.m_RendererIndexMap.empty());
    EXPECT_EQ(active.FindSceneBlock(9), -1);
}

TEST(GISceneMappingTest, ABlockNamingMoreSystemsThanExistIsClippedToTheArrays)
{
    EnlightenSceneMapping m = MakeMapping(2, 1, 1, 1, 0x10);
    m.AddSceneBlock(3, 1, 40, 0, 9);
    const LightmapIndexShift shift = m.RemoveSceneBlock(0);
    EXPECT_EQ(shift.change, 0);
    EXPECT_EQ(m.m_Systems.size(), 1u);
    EXPECT_EQ(m.m_Renderers.size(), 1u);
    EXPECT_EQ(m.m_SystemAtlases.size(), 1u);
    EXPECT_EQ(m.RemoveSceneBlock(5).first, -1);
}

TEST_F(LightingFixture, TheGISettingsWriteBakedEnvironmentLightingAsRealtimeWithoutBakedLightmaps)
{
    struct Case
    {
        uint32_t mode;
        bool baked;
        uint32_t stored;
    };
    const Case cases[] = {{1, false, 0}, {1, true, 1}, {0, false, 0}};
    for (const Case& c : cases)
    {
        LightmapSettings* written = CreateObjectOfType<LightmapSettings>();
        written->GetGISettings().m_EnvironmentLightingMode = c.mode;
        written->GetGISettings().m_EnableBakedLightmaps = c.baked;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer transfer(writer, 0);
            TransferRoot(transfer, *written);
        }
        LightmapSettings* read = CreateObjectOfType<LightmapSettings>();
        {
            MemoryStreamReader reader(bytes.data(), bytes.size(), "lightmaps.assets");
            StreamReadTransfer transfer(reader);
            TransferRoot(transfer, *read);
        }
        EXPECT_EQ(read->GetGISettings().m_EnvironmentLightingMode, c.stored) << c.mode << " " << c.baked;
        EXPECT_EQ(written->GetGISettings().m_EnvironmentLightingMode, c.mode) << "the value held stays";
        DeleteEngineObject(read);
        DeleteEngineObject(written);
    }
}
