#pragma once
// Shader property names as 32-bit ids. A process-wide registry maps names to ids and back: names the
// graphics device provides (built-in vectors, matrices, textures) get ids in reserved ranges (the top
// two bits give the kind, the low 30 bits the built-in index); every other name gets the next
// consecutive id in order of first use. -1 is "not initialised" ("<noninit>").
#include <cstdint>

enum
{
    kShaderPropBuiltinVectorMask = 0x40000000,
    kShaderPropBuiltinMatrixMask = (int)0x80000000u,
    kShaderPropBuiltinTextureMask = (int)0xC0000000u,
    kShaderPropBuiltinKindMask = (int)0xC0000000u,
    kShaderPropBuiltinIndexMask = 0x3FFFFFFF,
    // Registrations made before the registry starts wait in a list of this many entries.
    kMaxPendingPropertyNames = 500,
};

struct FastPropertyName
{
    int index = -1;

    // Finds or registers the name and sets index. Thread safe. Before the registry exists the
    // registration waits in the pending list with a copy of the name (this object must then live
    // until start-up; the name need not), and a full list refuses it with an error entry, leaving
    // the index as it was.
    void Init(const char* name);
    // "<noninit>" for -1 and for registered ids the registry does not hold; the built-in table's
    // name for built-in ids.
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (index & kShaderPropBuiltinKindMask) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (index & kShaderPropBuiltinKindMask) == kShaderPropBuiltinVectorMask; }
    bool IsBuiltinMatrix() const { return index != -1 && (index & kShaderPropBuiltinKindMask) == kShaderPropBuiltinMatrixMask; }
    bool IsBuiltinTexture() const { return index != -1 && (index & kShaderPropBuiltinKindMask) == kShaderPropBuiltinTextureMask; }
    int BuiltinIndex() const { return index & kShaderPropBuiltinIndexMask; }

    // The id of the registered name (any kind) whose name hash is hash; among several, the one last in
    // name order; -1 when none.
    static int FindByNameHash(uint32_t hash);
};

inline bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
inline bool operator!=(FastPropertyName a, FastPropertyName b) { return a.index != b.index; }

// The id of a plain C string (Init on a fresh name). Before the registry starts there is nowhere to
// deliver a later id: -1, with an error entry.
int ShaderPropertyNameToID(const char* name);
// Low 28 bits of the name's CRC-32.
uint32_t ComputePropertyNameHash(const char* name);

// Start-up: builds the built-in tables, creates the registry, registers "" (id 0), then performs
// the pending registrations in order. Nothing when the registry exists. Shutdown frees every name
// and resets the counter; ids held elsewhere dangle until the next start-up.
void InitializeShaderPropertyNames();
void CleanupShaderPropertyNames();
bool IsShaderPropertyNameRegistryCreated();
// Counts the registry's start-ups (0 before the first): ids resolved under one generation hold
// until the next start-up.
uint32_t GetShaderPropertyNameGeneration();
// Number of names with registered ids (the empty name included).
int GetRegisteredShaderPropertyNameCount();
