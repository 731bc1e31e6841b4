#pragma once
// Which components a component needs on its game object, which it cannot share a game object with,
// and whether a game object may hold several of its kind. Built once, at the first query, from the
// requirement tables the engine modules hand to the module registry and from fixed lists; freed at
// runtime clean-up. Main thread only.
#include "Runtime/Utilities/dynamic_array.h"

struct TypeRecord;

typedef dynamic_array<const TypeRecord*> ComponentTypeList;

// Sorted by record address, no duplicates. A type without an entry gets an empty list (the query
// creates its entry).
const ComponentTypeList& GetRequiredComponents(const TypeRecord* type);
const ComponentTypeList& GetConflictingComponents(const TypeRecord* type);
// Exactly this type is in the set (no lookup through base types).
bool IsMultipleInclusionAllowed(const TypeRecord* type);

// Forgets the built tables; the next query builds them again (runtime clean-up does the same).
void InvalidateComponentRelationTables();
