#pragma once
// The control block that weak pointers to one object share: only its lifetime is shared, through
// the reference count (each holder adds a reference; the last Release frees the block).
#include "Runtime/Utilities/ThreadSharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData>
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : ThreadSharedObject<WeakPtrSharedData>(label) {}
    virtual ~WeakPtrSharedData() {}
};
