// The terrain and tree units' start-up declarations as runtime initialisation runs them: the
// property names (a name declared twice has one id), the pools (each shared size made once however
// many units declare it), the record table, the idle thread and the empty list head.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Modules/Terrain/TerrainStatics.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    class TerrainStaticsEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override { RegisterRuntimeInitializeAndCleanup::ExecuteInitializations(); }
    };

    // One more unit declaring a size the terrain and tree units declare already.
    PoolAllocPoolDeclaration s_TerrainTestPoolAlloc64(64);
}

VELTO_TEST_ENVIRONMENT(TerrainStaticsEnvironment);

TEST(TerrainStaticsTest, EveryPropertyNameHasAnIdAndANameDeclaredTwiceHasOne)
{
    std::map<std::string, int> ids;
    size_t names = 0;
    for (int unit = 0; unit < kTerrainPropertyUnitCount; ++unit)
    {
        const TerrainPropertyNameSet set = GetTerrainPropertyNames(TerrainPropertyUnit(unit));
        for (size_t i = 0; i < set.count; ++i, ++names)
        {
            ASSERT_TRUE(set.ids[i].IsValid()) << set.names[i];
            auto [it, added] = ids.emplace(set.names[i], set.ids[i].index);
            EXPECT_EQ(it->second, set.ids[i].index) << set.names[i];
            FastPropertyName again;
            again.Init(set.names[i]);
            EXPECT_EQ(set.ids[i].index, again.index) << set.names[i];
        }
    }
    EXPECT_LT(ids.size(), names);  // "_MainTex", "_Cutoff" and "_WindQuality" are declared twice
    EXPECT_EQ(ids.at("_MainTex"), GetTerrainPropertyNames(kTerrainSplatNames).ids[GetTerrainPropertyNames(kTerrainSplatNames).count - 1].index);
    EXPECT_NE(ids.at("_Splat0"), ids.at("_Splat3"));
}

TEST(TerrainStaticsTest, EachSharedPoolSizeIsMadeOnceAndThePoolsHaveTheirBlocks)
{
    for (int size : {64, 72, 80})
    {
        MemoryPool* pool = GetPoolAllocPool(size);
        ASSERT_NE(nullptr, pool) << size;
        EXPECT_EQ(uint32_t(size), pool->GetBlockSize());
        EXPECT_EQ(32768u, pool->GetBubbleSize());
        EXPECT_TRUE(MemoryPool::IsPoolRegistered(pool));
        EXPECT_EQ(1u, MemoryPool::CountRegisteredPools(uint32_t(size))) << size;
    }
    EXPECT_EQ(nullptr, GetPoolAllocPool(96));

    MemoryPool* quadTree = GetQuadTreeNodeRendererPool();
    ASSERT_NE(nullptr, quadTree);
    void* block = quadTree->Allocate();
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    quadTree->Deallocate(block);
}

TEST(TerrainStaticsTest, TheRecordTableThreadAndListHeadStartEmpty)
{
    const TerrainStaticRecord* records = GetTerrainStaticRecords();
    ASSERT_NE(nullptr, records);
    for (int i = 0; i < kTerrainStaticRecordCount; ++i)
    {
        EXPECT_EQ(0u, records[i].value);
        EXPECT_EQ(nullptr, records[i].pointer);
    }
    EXPECT_FALSE(GetTreeIdleThread().IsRunning());
    const TreeListHead& head = GetTreeListHead();
    EXPECT_EQ(&head, head.next);
    EXPECT_EQ(&head, head.previous);
}
