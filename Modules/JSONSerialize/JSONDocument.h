#pragma once
// The document model under the JSON transfers (sources of this module only: no public header
// includes it). Every block of a document, its parse stack and the printers' buffers comes from the
// engine's memory manager under "TempAlloc", 16-byte aligned, and is freed on its own.
#include <cstddef>

#include "Modules/JSONSerialize/JSONTransferTypes.h"
#include "Runtime/Memory/MemoryMacros.h"

#define RAPIDJSON_HAS_STDSTRING 0
// Both printers write NaN and the infinities as bare words. Set as the library's default flags,
// because its indenting printer passes only the default flags on to the printer it builds on.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
// The library's stacks add an offset to their null pointer when they take their first entry (the
// parser's and the printers' alike): harmless, but undefined, so the library's own functions are
// compiled without that one sanitizer check.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

class JSONTempAllocator
{
public:
    static const bool kNeedFree = true;
    void* Malloc(size_t size)
    {
        if (size == 0)
            return nullptr;
        return VELTO_MALLOC_ALIGNED(kMemTempAlloc, size, 16);
    }
    void* Realloc(void* block, size_t oldSize, size_t newSize)
    {
        (void)oldSize;
        if (newSize == 0)
        {
            Free(block);
            return nullptr;
        }
        return VELTO_REALLOC_ALIGNED(kMemTempAlloc, block, newSize, 16);
    }
    static void Free(void* block)
    {
        if (block != nullptr)
            VELTO_FREE(kMemTempAlloc, block);
    }
};

typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JSONTempAllocator, JSONTempAllocator> JSONDocumentType;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, JSONTempAllocator> JSONValue;

// The opaque node handle of the public headers is the library's value.
inline JSONValue* AsValue(JSONNode* node) { return reinterpret_cast<JSONValue*>(node); }
inline const JSONValue* AsValue(const JSONNode* node) { return reinterpret_cast<const JSONValue*>(node); }
inline JSONNode* AsNode(JSONValue* value) { return reinterpret_cast<JSONNode*>(value); }
inline const JSONNode* AsNode(const JSONValue* value) { return reinterpret_cast<const JSONNode*>(value); }
