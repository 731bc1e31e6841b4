#pragma once
// What the terrain and tree-rendering modules leave in this player: their main code is absent, but
// their start-up declarations run. They register the shader property names the modules would set,
// make the quad-tree node renderer pool and declare the 64-byte shared small-block pool, keep a
// table of 16 empty records, an engine thread that never starts and an empty list head. Scripts and
// shaders may still use the names; nothing else reads these objects.
#include <cstddef>
#include <cstdint>

class MemoryPool;
class Thread;
struct FastPropertyName;

// The names of one unit, in the order the unit registers them (a name may occur twice).
struct TerrainPropertyNameSet
{
    const char* const* names;
    const FastPropertyName* ids;
    size_t count;
};
enum TerrainPropertyUnit
{
    kTerrainDetailNames,
    kTerrainSplatNames,
    kTreeRenderingNames,
    kTerrainPropertyUnitCount
};
TerrainPropertyNameSet GetTerrainPropertyNames(TerrainPropertyUnit unit);
TerrainPropertyNameSet GetTreeRenderingPropertyNames();

// The "QuadTreeNodeRenderer" pool (label Terrain), made at runtime initialisation; null outside it.
MemoryPool* GetQuadTreeNodeRendererPool();

// The table of 16 records {0, null} (label Default), made at runtime initialisation.
struct TerrainStaticRecord
{
    uint32_t value;
    void* pointer;
};
enum { kTerrainStaticRecordCount = 16 };
TerrainStaticRecord* GetTerrainStaticRecords();

// The tree unit's idle thread and its empty circular list head.
const Thread& GetTreeIdleThread();
struct TreeListHead
{
    TreeListHead* previous;
    TreeListHead* next;
};
const TreeListHead& GetTreeListHead();
