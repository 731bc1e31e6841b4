/*
 * Turns a label into display text through a table generated from the same list as the identifiers,
 * so an identifier is its own index.
 */
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
    const char* const kLabelNames[] = {
#define VELTO_MEM_LABEL(name, text) text,
#include "Runtime/Memory/MemoryLabelList.h"
#undef VELTO_MEM_LABEL
    };
    static_assert(sizeof(kLabelNames) / sizeof(kLabelNames[0]) == kMemLabelCount, "one name per label");
}

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier >= 0 && label.identifier < kMemLabelCount)
        return kLabelNames[label.identifier];
    return "Custom";
}
