/*
 * Holds the terrain's static data: shader property ids, a memory pool for quad-tree node records
 * and a table of static records. File-level registration objects hand the initialize and cleanup
 * functions to the runtime, and the getters at the end return whatever those functions have made.
 * The pool and the table are null until their initializer has run and again after cleanup. A
 * repeated initialize keeps the existing pool or table.
 */
#include "Modules/Terrain/TerrainStatics.h"

#include <iterator>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Terrain detail and grass.
    const char* const kTerrainDetailPropertyNames[] = {"_MainTex",         "_Cutoff",      "_MainTex",    "_maxDistanceSqr", "_CameraPosition",
                                                       "_WaveAndDistance", "_WavingTint",  "_CameraRight", "_CameraUp",       "_Cutoff"};
    // Terrain splat maps.
    const char* const kTerrainSplatPropertyNames[] = {
        "_Control",     "_SpecColor",   "_Shininess",   "_SpecularTex", "_MetallicTex", "_Splat0",      "_Splat1",      "_Splat2",
        "_Splat3",      "_Normal0",     "_Normal1",     "_Normal2",     "_Normal3",     "_Specular0",   "_Specular1",   "_Specular2",
        "_Specular3",   "_Metallic0",   "_Metallic1",   "_Metallic2",   "_Metallic3",   "_Smoothness0", "_Smoothness1", "_Smoothness2",
        "_Smoothness3", "_MainTex"};
    // Sized from the name arrays, so id i always belongs to name i. Repeated names keep separate
    // slots: _MainTex sits at 0 and 2, _Cutoff at 1 and 9. Reordering the names changes what an
    // index means.
    FastPropertyName s_TerrainDetailPropertyIds[std::size(kTerrainDetailPropertyNames)];
    FastPropertyName s_TerrainSplatPropertyIds[std::size(kTerrainSplatPropertyNames)];

    // One quad-tree node renderer record of the terrain module: the block size its pool hands out.
    struct QuadTreeNodeRendererRecord
    {
        // 96 is a multiple of the 16-byte alignment, so sizeof stays 96 with no padding. The pool
        // is given the same 16 as its alignment.
        alignas(16) unsigned char bytes[96];
    };
    MemoryPool* s_QuadTreeNodeRendererPool = nullptr;
    TerrainStaticRecord* s_TerrainStaticRecords = nullptr;

    void TerrainPropertyNamesInitialize(void*)
    {
        for (size_t i = 0; i < std::size(kTerrainDetailPropertyNames); ++i)
            s_TerrainDetailPropertyIds[i].Init(kTerrainDetailPropertyNames[i]);
        for (size_t i = 0; i < std::size(kTerrainSplatPropertyNames); ++i)
            s_TerrainSplatPropertyIds[i].Init(kTerrainSplatPropertyNames[i]);
    }

    void QuadTreeNodeRendererPoolInitialize(void*)
    {
        // Without this test a second run would overwrite the pointer and leak the first pool.
        if (s_QuadTreeNodeRendererPool == nullptr)
            s_QuadTreeNodeRendererPool = VELTO_NEW(MemoryPool, kMemTerrain, kMemTerrain, "QuadTreeNodeRenderer", int(sizeof(QuadTreeNodeRendererRecord)),
                                                   int(sizeof(QuadTreeNodeRendererRecord)), 16);
    }
    void QuadTreeNodeRendererPoolCleanup(void*)
    {
        if (s_QuadTreeNodeRendererPool != nullptr)
            VELTO_DELETE(s_QuadTreeNodeRendererPool, kMemTerrain);
        // Back to null so the getter returns no deleted pool and a later initialize builds a new
        // one.
        s_QuadTreeNodeRendererPool = nullptr;
    }

    void TerrainStaticRecordsInitialize(void*)
    {
        if (s_TerrainStaticRecords != nullptr)
            return;
        s_TerrainStaticRecords = static_cast<TerrainStaticRecord*>(VELTO_MALLOC(kMemDefault, sizeof(TerrainStaticRecord) * kTerrainStaticRecordCount));
        // A failed allocation leaves the table null, and the getter then returns null.
        if (s_TerrainStaticRecords == nullptr)
            return;
        // The block arrives uninitialized. Each pointer has to be null before cleanup, which frees
        // every pointer that is not.
        for (int i = 0; i < kTerrainStaticRecordCount; ++i)
            s_TerrainStaticRecords[i] = TerrainStaticRecord{0, nullptr};
    }
    void TerrainStaticRecordsCleanup(void*)
    {
        if (s_TerrainStaticRecords == nullptr)
            return;
        // The table owns what its entries point to, so a pointer stored there must come from
        // kMemDefault. Entries are freed before the array, which is still being read here.
        for (int i = 0; i < kTerrainStaticRecordCount; ++i)
            if (s_TerrainStaticRecords[i].pointer != nullptr)
                VELTO_FREE(kMemDefault, s_TerrainStaticRecords[i].pointer);
        VELTO_FREE(kMemDefault, s_TerrainStaticRecords);
        s_TerrainStaticRecords = nullptr;
    }

    // The names after the property-name registry, which starts at the default order.
    RegisterRuntimeInitializeAndCleanup s_TerrainPropertyNamesRegistration(&TerrainPropertyNamesInitialize, nullptr, kRuntimeInitOrderDefault + 1);
    // The pool and the records use different orders, but neither function touches the other's
    // data.
    RegisterRuntimeInitializeAndCleanup s_QuadTreeNodeRendererPoolRegistration(&QuadTreeNodeRendererPoolInitialize, &QuadTreeNodeRendererPoolCleanup, -1);
    RegisterRuntimeInitializeAndCleanup s_TerrainStaticRecordsRegistration(&TerrainStaticRecordsInitialize, &TerrainStaticRecordsCleanup, 0);
    // The terrain's tree instances take their small blocks from the shared 64-byte pool, as the
    // tree renderer does.
    PoolAllocPoolDeclaration s_TerrainPoolAlloc64(64);
}

// The set refers to the static arrays instead of copying them: 10 entries for detail, 26 for
// splat. A unit other than these two gets the tree rendering names. The ids are filled in only
// once TerrainPropertyNamesInitialize has run.
TerrainPropertyNameSet GetTerrainPropertyNames(TerrainPropertyUnit unit)
{
    switch (unit)
    {
        case kTerrainDetailNames: return {kTerrainDetailPropertyNames, s_TerrainDetailPropertyIds, std::size(kTerrainDetailPropertyNames)};
        case kTerrainSplatNames: return {kTerrainSplatPropertyNames, s_TerrainSplatPropertyIds, std::size(kTerrainSplatPropertyNames)};
        default: return GetTreeRenderingPropertyNames();
    }
}

// The caller gets a borrowed pointer, which must not be used after the cleanup function has
// deleted the pool.
MemoryPool* GetQuadTreeNodeRendererPool() { return s_QuadTreeNodeRendererPool; }
TerrainStaticRecord* GetTerrainStaticRecords() { return s_TerrainStaticRecords; }
