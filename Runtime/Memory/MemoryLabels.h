#pragma once
// Memory labels: every allocation and every free names the owner of the memory.
#include <cstdint>

enum MemLabelIdentifier : int32_t
{
#define VELTO_MEM_LABEL(name, text) kMem##name##Id,
#include "Runtime/Memory/MemoryLabelList.h"
#undef VELTO_MEM_LABEL
    kMemLabelCount  // 144: labels from here up are custom labels
};

struct MemLabelId
{
    int32_t identifier;
    constexpr bool operator==(const MemLabelId& o) const { return identifier == o.identifier; }
    constexpr bool operator!=(const MemLabelId& o) const { return identifier != o.identifier; }
};

#define VELTO_MEM_LABEL(name, text) inline constexpr MemLabelId kMem##name{kMem##name##Id};
#include "Runtime/Memory/MemoryLabelList.h"
#undef VELTO_MEM_LABEL

// Labels 0 to 4 are the temporary labels.
constexpr bool IsTempLabel(MemLabelId label) { return label.identifier >= 0 && label.identifier <= kMemTempBackgroundJobAllocId; }

// The display name of a label ("Custom" for labels above the built-in table).
const char* GetMemLabelName(MemLabelId label);
